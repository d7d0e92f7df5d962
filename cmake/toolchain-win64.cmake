# The whole program for 64-bit Windows: MinGW-w64 (posix threads) against the prebuilt static
# Qt/curl folder that scripts/setup unpacks (CORVALE_WIN64_SYSROOT, or the environment variable of
# that name, overrides where). Tests run under Wine through the cross-compiling emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CORVALE_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CORVALE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CORVALE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${CORVALE_MINGW_PREFIX}-windres)

if(NOT DEFINED CORVALE_WIN64_SYSROOT)
  if(DEFINED ENV{CORVALE_WIN64_SYSROOT})
    set(CORVALE_WIN64_SYSROOT $ENV{CORVALE_WIN64_SYSROOT})
  else()
    get_filename_component(_corvale_root ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
    set(CORVALE_WIN64_SYSROOT ${_corvale_root}/build/win64-libs/corvale-win64)
  endif()
endif()
# try_compile projects read this file again and need the same folder.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CORVALE_WIN64_SYSROOT)

# The versions this project is built and tested against; another folder is refused up front
# rather than failing somewhere inside Qt's package files.
set(_corvale_qt_config ${CORVALE_WIN64_SYSROOT}/lib/cmake/Qt6/Qt6ConfigVersionImpl.cmake)
set(_corvale_curl_header ${CORVALE_WIN64_SYSROOT}/include/curl/curlver.h)
set(_corvale_regen "Run scripts/setup, which unpacks it from the shared win64 folder (set \
CORVALE_WIN64_LIBS to the folder holding corvale-win64-sysroot.tar.zst); \
build-win64-sysroot.sh in that folder regenerates the archive from Debian source packages.")
if(NOT EXISTS ${_corvale_qt_config} OR NOT EXISTS ${_corvale_curl_header})
  message(FATAL_ERROR "No Windows library folder at ${CORVALE_WIN64_SYSROOT}. ${_corvale_regen}")
endif()
file(STRINGS ${_corvale_qt_config} _corvale_qt_version REGEX "set\\(PACKAGE_VERSION \"")
file(STRINGS ${_corvale_curl_header} _corvale_curl_version REGEX "define LIBCURL_VERSION \"")
if(NOT _corvale_qt_version MATCHES "\"6\\.4\\.2\"" OR NOT _corvale_curl_version MATCHES "\"7\\.88\\.1\"")
  message(FATAL_ERROR "The Windows library folder ${CORVALE_WIN64_SYSROOT} is not the expected \
one (Qt 6.4.2, libcurl 7.88.1; found ${_corvale_qt_version} ${_corvale_curl_version}). \
${_corvale_regen}")
endif()

set(CMAKE_FIND_ROOT_PATH ${CORVALE_WIN64_SYSROOT} /usr/${CORVALE_MINGW_PREFIX})
set(CMAKE_PREFIX_PATH ${CORVALE_WIN64_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Qt's tools (moc) are the host's own Qt 6.4.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# Static throughout: libgcc, libstdc++, winpthread, Debian's MinGW zlib (libz.a, never the import
# library curl's package file would otherwise pick), so the programs import only system DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(ZLIB_USE_STATIC_LIBS ON)

# Windows 10 APIs (SetThreadDescription, SetProcessDpiAwareness) are looked up at run time;
# the headers only need to declare the types.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE)

find_program(CORVALE_WINE NAMES wine wine64 PATHS /usr/bin /usr/lib/wine NO_DEFAULT_PATH)
if(CORVALE_WINE)
  # Through a wrapper that starts a program again when Wine failed to start it at all.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-test-run ${CORVALE_WINE})
endif()
