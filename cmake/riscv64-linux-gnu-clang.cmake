# Cross-builds for 64-bit RISC-V Linux with clang++, which makes the rvv kernel's code (g++ 12 does
# not), over the C library, libstdc++ and binutils of Debian's g++-riscv64-linux-gnu; the tests run
# under qemu-riscv64 (qemu-user).
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(triple riscv64-linux-gnu)
set(qemu qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${triple})
set(CMAKE_CXX_COMPILER_TARGET ${triple})
# llvm-objdump 14 shows RVV instructions as <unknown>; binutils' objdump knows them.
set(CMAKE_OBJDUMP ${triple}-objdump CACHE FILEPATH "objdump for the target")
