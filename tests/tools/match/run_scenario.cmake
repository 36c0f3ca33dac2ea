# Runs the match tool on one scenario: NAME.args holds its arguments one a line, with <FAKE> (the
# scripted engine), <HERE> (the scenarios folder) and <WORK> (a fresh folder) filled in. The output,
# with times and the machine's load masked, must equal NAME.out; the exit status NAME.status (else
# 0); when NAME.err exists, the first line of the error output; and when NAME.pgn exists, the games
# written to <WORK>/games.pgn, with the date masked.
#   cmake -DMATCH=... -DFAKE=... -DSCENARIO=dir/NAME -DWORK=dir -P run_scenario.cmake
get_filename_component(here ${SCENARIO} DIRECTORY)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(STRINGS ${SCENARIO}.args lines)
set(arguments)
foreach(line IN LISTS lines)
  string(REPLACE "<FAKE>" "${FAKE}" line "${line}")
  string(REPLACE "<HERE>" "${here}" line "${line}")
  string(REPLACE "<WORK>" "${WORK}" line "${line}")
  list(APPEND arguments "${line}")
endforeach()
execute_process(COMMAND ${MATCH} ${arguments} WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE output
                ERROR_VARIABLE errors RESULT_VARIABLE status)

function(compare actual expected_file what)
  file(READ ${expected_file} expected)
  if(NOT actual STREQUAL expected)
    file(WRITE ${WORK}/actual.txt "${actual}")
    execute_process(COMMAND diff -u ${expected_file} ${WORK}/actual.txt)
    message(FATAL_ERROR "${what} differs from ${expected_file}")
  endif()
endfunction()

string(REGEX REPLACE "[0-9]+ ms" "N ms" output "${output}")
string(REGEX REPLACE "in [0-9]+ s\n" "in N s\n" output "${output}")
# The machine's cores and load are the tester's record, not the match's.
string(REGEX REPLACE "Machine: [0-9]+ physical cores, load [0-9.]+ [0-9.]+ [0-9.]+" "Machine: N physical cores, load L"
       output "${output}")
string(REGEX REPLACE "Machine: load [0-9.]+ [0-9.]+ [0-9.]+" "Machine: load L" output "${output}")
compare("${output}" ${SCENARIO}.out "the output")
set(expected_status 0)
if(EXISTS ${SCENARIO}.status)
  file(STRINGS ${SCENARIO}.status expected_status)
endif()
if(NOT status STREQUAL expected_status)
  message(FATAL_ERROR "exit status ${status}, expected ${expected_status}\n${errors}")
endif()
if(EXISTS ${SCENARIO}.err)
  string(REGEX MATCH "^[^\n]*\n" first_error "${errors}")
  compare("${first_error}" ${SCENARIO}.err "the first line of the error output")
endif()
if(EXISTS ${SCENARIO}.pgn)
  file(READ ${WORK}/games.pgn games)
  string(REGEX REPLACE "\\[Date \"[0-9.]+\"\\]" "[Date \"?\"]" games "${games}")
  compare("${games}" ${SCENARIO}.pgn "the PGN")
endif()
