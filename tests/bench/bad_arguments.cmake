# ostrevanglen-bench refuses a command line it cannot read, with status 2 and before any search.
# Run with -DBENCH=...
foreach(line "--bogus" "--perft" "--perft x" "--perft 10" "--full-reduction 2x" "--nnue")
  separate_arguments(words UNIX_COMMAND "${line}")
  execute_process(COMMAND ${BENCH} ${words} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 2 OR out MATCHES "Signature" OR NOT err MATCHES "usage: ostrevanglen-bench")
    message(FATAL_ERROR "'${line}': status ${status}, output '${out}', errors '${err}'")
  endif()
endforeach()
execute_process(COMMAND ${BENCH} --help OUTPUT_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out MATCHES "usage: ostrevanglen-bench" OR out MATCHES "Signature")
  message(FATAL_ERROR "--help: status ${status}, output '${out}'")
endif()
