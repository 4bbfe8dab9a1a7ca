# The part of a Linux cross-build's toolchain that every architecture shares. Each toolchain file
# beside this one sets CMAKE_SYSTEM_PROCESSOR, triple (the GNU triple of Debian's g++-TRIPLE) and
# qemu (qemu-user's program for it), then includes this file.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# The tests run the program under qemu-user, which finds the target's C library under -L; every
# test that runs a target, and the test driver, which is handed the emulator, gets both.
find_program(SUM_REPORT_QEMU ${qemu})
if(SUM_REPORT_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SUM_REPORT_QEMU} -L ${CMAKE_FIND_ROOT_PATH})
endif()
