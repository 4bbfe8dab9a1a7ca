# cmake -DSTEP=clear|report -DBUILD=... -DSOURCE=... -DGCOVR=... -P coverage.cmake
# Run by ctest in a build for coverage: clear the counts before the tests; after them, have gcovr
# print which lines of src/ ran, and the summary of its lines and branches.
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
    # Each kernel by the /proc/cpuinfo flag of what it needs.
    foreach(kernel_flag avx512:avx512f avx2:avx2 sse2:sse2)
      string(REPLACE ":" ";" pair ${kernel_flag})
      list(GET pair 0 kernel)
      list(GET pair 1 flag)
      if(flags AND NOT flags MATCHES " ${flag}( |$)")
        message("this processor has no ${flag}: the ${kernel} kernel's lines cannot run here")
      endif()
    endforeach()
  endif()
else()
  message(FATAL_ERROR "coverage.cmake: STEP must be clear or report, not \"${STEP}\"")
endif()
