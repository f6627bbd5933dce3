# Cross build for 32-bit Windows with the MinGW-w64 posix-thread toolchain.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Every processor that runs a supported Windows has SSE2: the engine's SSE2 search paths are
# built in, and floating point uses SSE registers rather than the x87 stack. (GCC keeps
# realigning the stack where these registers need it, since Windows promises 4 bytes only.)
# QUORVEL_SSE2=OFF builds for any i686, as before; make bench measures the two side by side.
if(NOT DEFINED QUORVEL_SSE2 OR QUORVEL_SSE2)
    set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
    set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
endif()
