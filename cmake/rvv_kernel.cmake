# Whether this compiler makes RVV code of the rvv kernel's vectors: it needs to know that they are
# at least 128 bits long, as V guarantees. clang++ is told so by an LLVM option; g++ 12 accepts
# -march=rv64gcv but splits the vectors into scalar code, which its warning of piecewise
# expansion gives away. Sets SUM_REPORT_HAVE_RVV and SUM_REPORT_RVV_FLAGS, the kernel's flags.
include(CheckCXXSourceCompiles)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(SUM_REPORT_RVV_FLAGS -march=rv64gcv -mllvm -riscv-v-vector-bits-min=128)
  set(check_options)
else()
  set(SUM_REPORT_RVV_FLAGS -march=rv64gcv)
  set(check_options -Werror=vector-operation-performance)
endif()
list(JOIN SUM_REPORT_RVV_FLAGS " " CMAKE_REQUIRED_FLAGS)
string(APPEND CMAKE_REQUIRED_FLAGS " ${check_options}")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
check_cxx_source_compiles([[
typedef unsigned u32x4 __attribute__((vector_size(16)));
u32x4 masked_add(u32x4 sum, u32x4 w, u32x4 by_5)
{
	return sum + (w & reinterpret_cast<u32x4>(by_5 <= 0x33333333u));
}
]] SUM_REPORT_HAVE_RVV)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_TRY_COMPILE_TARGET_TYPE)
if(NOT SUM_REPORT_HAVE_RVV)
  message(STATUS "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} makes no RVV code of "
                 "vector types: the rvv kernel is left out, the program has the scalar one only")
endif()
