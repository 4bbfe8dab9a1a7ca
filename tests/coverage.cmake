# cmake -DSTEP=clear|report -DBUILD=... -DSOURCE=... -DGCOVR=... -DHARNESS=... -DKERNELS=...
#       -P coverage.cmake
# Run by ctest in a build for coverage: clear the counts before the tests; after them, have gcovr
# print which lines of src/ ran, and the summary of its lines and branches. KERNELS lists the
# build's kernels, joined by commas; HARNESS, kernel_harness, lists those that run here.
cmake_policy(VERSION 3.25)
if(STEP STREQUAL "clear")
  file(GLOB_RECURSE counts ${BUILD}/*.gcda)
  if(counts)
    file(REMOVE ${counts})
  endif()
elseif(STEP STREQUAL "report")
  execute_process(COMMAND ${GCOVR} --root ${SOURCE} --filter ${SOURCE}/src/
                          --print-summary ${BUILD}
                  COMMAND_ERROR_IS_FATAL ANY)
  # A kernel for an instruction set that this processor lacks cannot run here, and its lines
  # count as not run: the summary says why.
  execute_process(COMMAND ${HARNESS} --list OUTPUT_VARIABLE runs COMMAND_ERROR_IS_FATAL ANY)
  string(STRIP "${runs}" runs)
  string(REGEX REPLACE "[\r\n]+" ";" runs "${runs}")
  string(REPLACE "," ";" kernels "${KERNELS}")
  foreach(kernel ${kernels})
    if(NOT kernel IN_LIST runs)
      message("this processor lacks what the ${kernel} kernel needs: its lines cannot run here")
    endif()
  endforeach()
else()
  message(FATAL_ERROR "coverage.cmake: STEP must be clear or report, not \"${STEP}\"")
endif()
