# cmake -DBUILD=... -DPREFIX=... -DGZIP=... -DOBJDUMP=... -DVERSION=... -P check_install.cmake
# Installs into a scratch prefix, as the README does, and checks that the program there runs and is
# stripped, and that the manual page there is compressed and names the project's version.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} --strip
                OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install --strip failed")
endif()
execute_process(COMMAND ${OBJDUMP} -t ${PREFIX}/bin/sum_report OUTPUT_VARIABLE symbols
                RESULT_VARIABLE status)
# GNU objdump says "no symbols" after the heading, LLVM's says nothing.
string(REGEX REPLACE "^.*SYMBOL TABLE:" "" table "${symbols}")
string(STRIP "${table}" table)
if(NOT status EQUAL 0 OR NOT symbols MATCHES "SYMBOL TABLE:" OR
   NOT (table STREQUAL "" OR table STREQUAL "no symbols"))
  string(SUBSTRING "${symbols}" 0 300 symbols)
  message(FATAL_ERROR "installed program: expected no symbols from ${OBJDUMP} -t, got\n${symbols}")
endif()
set(page ${PREFIX}/share/man/man1/sum_report.1.gz)
execute_process(COMMAND ${GZIP} -dc ${page} OUTPUT_FILE ${PREFIX}/page RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${GZIP} -dc ${page} failed: no compressed manual page")
endif()
file(STRINGS ${PREFIX}/page title REGEX "^\\.TH")
if(NOT title MATCHES "^\\.TH SUM_REPORT 1 \"[^\"]+\" \"sum_report ${VERSION}\" ")
  message(FATAL_ERROR "manual page: expected \".TH SUM_REPORT 1 DATE \\\"sum_report ${VERSION}\\\" ...\", "
                      "got \"${title}\"")
endif()
file(READ ${PREFIX}/page page)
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
