# Cross-builds the Windows x64 module on Debian with MinGW-w64 (the posix thread
# model, which C++'s std::thread and std::mutex need).
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/MinGW-w64-x86_64.cmake \
#         -DQUILLOMATIC_MINGW_PREFIX=<where scripts/build-mingw-deps.sh installed> ...
# scripts/build-windows.sh does all of this.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUILLOMATIC_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUILLOMATIC_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUILLOMATIC_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUILLOMATIC_MINGW_TRIPLE}-windres)
set(CMAKE_ASM_NASM_COMPILER nasm)

# The libraries that Debian ships for MinGW, then the ones we build ourselves.
set(QUILLOMATIC_MINGW_PREFIX "" CACHE PATH "Prefix of the MinGW builds of libpng, libjpeg-turbo, FFTW, expat and Highway")
set(CMAKE_FIND_ROOT_PATH /usr/${QUILLOMATIC_MINGW_TRIPLE} ${QUILLOMATIC_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The framework's CMake package is the build machine's: its juceaide is a native
# tool that the cross build runs.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
list(APPEND CMAKE_PREFIX_PATH /usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake)
# A static library only, where MinGW also offers an import library.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# MinGW's GCC keeps the stack 16-byte aligned only, yet spills 256-bit registers
# with aligned moves: AVX code could fault on Windows. The assembler writes every
# aligned vector move as an unaligned one, which is as fast on aligned data.
set(QUILLOMATIC_MINGW_SAFE_AVX "-Wa,-muse-unaligned-vector-move")
set(CMAKE_C_FLAGS_INIT "${QUILLOMATIC_MINGW_SAFE_AVX}")
set(CMAKE_CXX_FLAGS_INIT "${QUILLOMATIC_MINGW_SAFE_AVX}")

# Nothing but Windows' own DLLs at run time: the C and C++ run-times and
# winpthreads are linked in.
set(QUILLOMATIC_MINGW_STATIC "-static-libgcc -static-libstdc++ -static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${QUILLOMATIC_MINGW_STATIC}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${QUILLOMATIC_MINGW_STATIC}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${QUILLOMATIC_MINGW_STATIC}")
