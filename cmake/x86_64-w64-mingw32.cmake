# Cross-builds the 64-bit Windows console program with Debian's g++-mingw-w64-x86-64;
# the tests run it under Wine's 64-bit loader (wine64).
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(triple x86_64-w64-mingw32)
set(wine wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
