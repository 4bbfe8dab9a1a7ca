# Cross-builds the 32-bit Windows console program with Debian's g++-mingw-w64-i686;
# the tests run it under Wine (wine, wine32).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(triple i686-w64-mingw32)
set(wine wine)

# Every Windows since 8 requires SSE2 of the processor; with it the loop vectorises, without it
# the compiler's default i686 code is four times slower than a plain C loop.
set(CMAKE_C_FLAGS_INIT -msse2)
set(CMAKE_CXX_FLAGS_INIT -msse2)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
