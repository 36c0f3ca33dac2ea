# An engine without its net beside it says so once and plays on with the fitted evaluation.
# Run with -DENGINE=... -DWORK=<a folder of its own>.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${ENGINE} DESTINATION ${WORK})
get_filename_component(name ${ENGINE} NAME)
file(WRITE ${WORK}/session.in "uci\nsetoption name Use NNUE value true\nposition startpos\ngo depth 3\nisready\nquit\n")
execute_process(COMMAND ${WORK}/${name} --full INPUT_FILE ${WORK}/session.in OUTPUT_VARIABLE out RESULT_VARIABLE status
                WORKING_DIRECTORY ${WORK})
foreach(expected "info string the network cannot be used \\(no network file was found beside the engine\\); the fitted evaluation plays"
                 "info string option Use NNUE refuses the value true \\(no network file was found beside the engine\\)"
                 "\nbestmove [a-h][1-8][a-h][1-8]" "\nreadyok")
  if(NOT out MATCHES "${expected}")
    message(FATAL_ERROR "no line matches '${expected}' in:\n${out}")
  endif()
endforeach()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the engine ended with ${status}")
endif()
