# Cross-builds for 64-bit little-endian MIPS Linux (n64 ABI) with Debian's
# g++-mips64el-linux-gnuabi64; the tests run under qemu-mips64el (qemu-user).
set(CMAKE_SYSTEM_PROCESSOR mips64)
set(triple mips64el-linux-gnuabi64)
set(qemu qemu-mips64el)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
