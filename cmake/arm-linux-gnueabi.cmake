# Cross-builds for 32-bit ARM Linux with soft-float calls (Debian's armel, ARMv5TE and later) with
# Debian's g++-arm-linux-gnueabi; the tests run under qemu-arm (qemu-user).
set(CMAKE_SYSTEM_PROCESSOR armv5tel)
set(triple arm-linux-gnueabi)
set(qemu qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
