# Cross build for 64-bit Windows with MinGW-w64 (posix threads, for std::thread), run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CORVALE_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CORVALE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CORVALE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${CORVALE_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${CORVALE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static runtime (libgcc, libstdc++, winpthread) so the tests need no MinGW DLLs under Wine.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Windows 10 APIs (SetThreadDescription, SetProcessDpiAwareness) are looked up at run time;
# the headers only need to declare the types.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE)

find_program(CORVALE_WINE NAMES wine wine64 PATHS /usr/bin /usr/lib/wine NO_DEFAULT_PATH)
if(CORVALE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CORVALE_WINE})
endif()
