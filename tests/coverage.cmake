# cmake -DSTEP=clear|report -DBUILD=... -DSOURCE=... -DGCOVR=... -DKERNELS=... -P coverage.cmake
# Run by ctest in a build for coverage: clear the counts before the tests; after them, have gcovr
# print which lines of src/ ran, and the summary of its lines and branches. KERNELS lists the
# build's kernels, each as NAME:FLAG with the /proc/cpuinfo flag of what it needs, if anything.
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
  if(EXISTS /proc/cpuinfo)
    file(STRINGS /proc/cpuinfo flags REGEX "^flags" LIMIT_COUNT 1)
    foreach(kernel_flag ${KERNELS})
      if(NOT kernel_flag MATCHES "^(.+):(.+)$")
        continue()
      endif()
      if(flags AND NOT flags MATCHES " ${CMAKE_MATCH_2}( |$)")
        message("this processor has no ${CMAKE_MATCH_2}: "
                "the ${CMAKE_MATCH_1} kernel's lines cannot run here")
      endif()
    endforeach()
  endif()
else()
  message(FATAL_ERROR "coverage.cmake: STEP must be clear or report, not \"${STEP}\"")
endif()
