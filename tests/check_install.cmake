# cmake -DBUILD=... -DPREFIX=... -P check_install.cmake
# Installs into a scratch prefix and checks that the program there runs and the manual page is there.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
if(NOT EXISTS ${PREFIX}/share/man/man1/sum_report.1)
  message(FATAL_ERROR "no ${PREFIX}/share/man/man1/sum_report.1")
endif()
file(READ ${PREFIX}/share/man/man1/sum_report.1 page)
if(page MATCHES "@[A-Za-z_]+@")
  message(FATAL_ERROR "the installed manual page is not the configured one: it holds ${CMAKE_MATCH_0}")
endif()
file(WRITE ${PREFIX}/input "10\n")
execute_process(COMMAND ${PREFIX}/bin/sum_report INPUT_FILE ${PREFIX}/input
                OUTPUT_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out STREQUAL "25 20 5\n25")
  message(FATAL_ERROR "installed program on input \"10\\n\": expected \"25 20 5\\n25\" and status 0, "
                      "got \"${out}\" and status ${status}")
endif()
