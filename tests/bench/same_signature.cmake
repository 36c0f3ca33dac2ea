# The UCI word bench and ostrevanglen-bench search the same positions through the same function:
# their node totals must agree. Run with -DENGINE=... -DBENCH=... -DWORK=<a folder of its own>.
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/bench.in "bench\nquit\n")
execute_process(COMMAND ${ENGINE} --full INPUT_FILE ${WORK}/bench.in OUTPUT_VARIABLE uci RESULT_VARIABLE uci_status
                WORKING_DIRECTORY ${WORK})
execute_process(COMMAND ${BENCH} --perft 0 OUTPUT_VARIABLE bench RESULT_VARIABLE bench_status WORKING_DIRECTORY ${WORK})
if(NOT uci_status EQUAL 0 OR NOT bench_status EQUAL 0)
  message(FATAL_ERROR "a run failed: the engine with ${uci_status}, the bench with ${bench_status}")
endif()
string(REGEX MATCH "\nSignature: ([0-9]+)" found "\n${uci}")
set(uci_nodes ${CMAKE_MATCH_1})
string(REGEX MATCH "Full signature: ([0-9]+)" found "${bench}")
set(bench_nodes ${CMAKE_MATCH_1})
if(NOT uci_nodes OR NOT uci_nodes STREQUAL bench_nodes)
  message(FATAL_ERROR "UCI bench counts '${uci_nodes}' nodes, ostrevanglen-bench '${bench_nodes}'")
endif()
message(STATUS "both count ${uci_nodes} nodes")
