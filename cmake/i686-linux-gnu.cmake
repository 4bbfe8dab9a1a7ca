# Cross-builds for 32-bit x86 Linux with Debian's g++-i686-linux-gnu;
# the tests run under qemu-i386 (qemu-user).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(triple i686-linux-gnu)
set(qemu qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
