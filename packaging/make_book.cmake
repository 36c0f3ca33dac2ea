# Compiles the game collection into the book the full mode plays from, with the engine itself:
#   cmake -DENGINE=... -DPGN=... -DOUT=... -DPLIES=... -P make_book.cmake
get_filename_component(folder ${OUT} DIRECTORY)
set(work ${folder}/book-work)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
file(COPY ${PGN} DESTINATION ${work})
get_filename_component(pgn_name ${PGN} NAME)
file(WRITE ${work}/commands.txt "makebookpgn ${pgn_name} book.bin ${PLIES}\nquit\n")
execute_process(COMMAND ${ENGINE} INPUT_FILE ${work}/commands.txt OUTPUT_VARIABLE log WORKING_DIRECTORY ${work}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT log MATCHES "Finished!")
  message(FATAL_ERROR "The book could not be compiled:\n${log}")
endif()
file(RENAME ${work}/book.bin ${OUT})
file(REMOVE_RECURSE ${work})
