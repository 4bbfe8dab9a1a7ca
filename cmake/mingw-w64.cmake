# The part of a Windows cross-build's toolchain that both of Debian's mingw-w64 compilers share.
# Each toolchain file beside this one sets CMAKE_SYSTEM_PROCESSOR, triple (the GNU triple of
# g++-mingw-w64-...) and wine (the Wine loader that runs its programs), then includes this file.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)
set(CMAKE_RC_COMPILER ${triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# The tests run the program under Wine when it is installed; Debian keeps the 64-bit loader out
# of PATH.
find_program(SUM_REPORT_WINE ${wine} PATHS /usr/lib/wine)
if(SUM_REPORT_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SUM_REPORT_WINE})
endif()
