# Cross build for Windows with Debian's mingw-w64 (the -posix thread
# variant, so that std::thread and std::mutex work), for the processor the
# including toolchain file names (CMAKE_SYSTEM_PROCESSOR).
set(CMAKE_SYSTEM_NAME Windows)
set(GLW_MINGW_TRIPLET ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${GLW_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GLW_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${GLW_MINGW_TRIPLET}-windres)

# Headers and libraries come from the mingw-w64 tree only, never from the
# Linux system's; programs (windres, widl) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${GLW_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes and winpthread linked in: the programs and DLLs run
# (under Wine too) without mingw's DLLs copied beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
