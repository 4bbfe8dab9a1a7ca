# Cross-builds for 32-bit ARM Linux (ARMv7, hard float) with Debian's g++-arm-linux-gnueabihf;
# the tests run under qemu-arm (qemu-user).
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(triple arm-linux-gnueabihf)
set(qemu qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
