# Cross-builds for 64-bit little-endian POWER Linux with Debian's g++-powerpc64le-linux-gnu;
# the tests run under qemu-ppc64le (qemu-user).
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(triple powerpc64le-linux-gnu)
set(qemu qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
