# Cross build for 64-bit Windows with Debian's MinGW-w64 compiler (the POSIX thread model, for
# std::thread and std::mutex). The programs link the C and C++ runtimes statically, so each .exe
# runs on its own; tests run under wine64 through the emulator setting.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# 64-bit file offsets for fseeko and ftello (off_t is 32 bits there otherwise).
set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
find_program(TALLOREX_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(TALLOREX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TALLOREX_WINE})
endif()
