# GoogleTest, Google Benchmark and a helper to declare a test program.
if(WIN32)
  # No MinGW GoogleTest on Debian: build it from the source the googletest package ships.
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  if(NOT TARGET GTest::gtest)  # newer googletest sources define the aliases themselves
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
    add_library(GTest::gmock ALIAS gmock)
  endif()
else()
  find_package(GTest REQUIRED)
  if(CORVALE_BUILD_BENCHMARKS)
    find_package(benchmark REQUIRED)
  endif()
endif()
include(GoogleTest)
# A cross-built test program lists its cases under the emulator, which needs the environment the
# test run sets up (Wine's prefix, an X display): list them when the tests run, not when built.
if(CMAKE_CROSSCOMPILING)
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()

# Unit tests sign in with this OS's real token protection; they must not reach the desktop
# user's session bus, and so their keyring: GDBus rejects this address at once. The keyring
# tests start buses of their own. (Widget tests use stand-in protectors.)
set(CORVALE_TEST_NO_BUS "DBUS_SESSION_BUS_ADDRESS=disabled:")
# A case whose name says it runs threads at once (Concurrent..., ...Thread..., ...Parallel...)
# is a concurrency case.
set(CORVALE_CONCURRENCY_CASES "*Concurrent*:*Thread*:*Parallel*")

# corvale_test(NAME SOURCES... LIBS ...) builds a GoogleTest program and registers its cases.
function(corvale_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  corvale_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  # The cases of two threads or more also carry "concurrency", which the tsan preset runs under
  # ThreadSanitizer. One label ("unit-concurrency"): the discovery splits a list of labels, and
  # ctest's label filters are regular expressions, so -L unit and -L concurrency both match.
  string(JOIN "-" concurrency_label ${T_LABELS} concurrency)
  # NO_PRETTY_VALUES: a table case of a struct is otherwise named by a dump of its bytes
  # (pointers, padding), which differs from run to run.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES TEST_FILTER "-${CORVALE_CONCURRENCY_CASES}"
                       PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "${CORVALE_TEST_NO_BUS}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES TEST_FILTER "${CORVALE_CONCURRENCY_CASES}"
                       PROPERTIES LABELS "${concurrency_label}" ENVIRONMENT "${CORVALE_TEST_NO_BUS}")
endfunction()

# corvale_ui_test(NAME SOURCES... LIBS ...) builds a widget test: GoogleTest with a QApplication
# on the offscreen platform (tests/support/qt_test_main.cpp).
function(corvale_ui_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/qt_test_main.cpp)
  corvale_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Widgets Qt6::Test GTest::gtest
                                        GTest::gmock)
  if(NOT T_LABELS)
    set(T_LABELS ui)
  endif()
  corvale_import_offscreen_plugin(${name})
  corvale_use_test_fonts(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# Off Linux the offscreen platform reads its fonts from one folder (QT_QPA_FONTDIR, else Qt's
# own, which this build does not ship), not from the system's font list, so every family would
# resolve to nothing. The widget tests get a folder of their own holding the stand-in fonts the
# Linux tests find through fontconfig; its path is built in, because Wine does not hand QT_*
# variables of the Linux environment to Windows programs.
if(WIN32 AND NOT CORVALE_WIN32_LAYER_ONLY)
  set(CORVALE_TEST_FONT_DIR ${CMAKE_BINARY_DIR}/test-fonts)
  file(MAKE_DIRECTORY ${CORVALE_TEST_FONT_DIR})
  file(GLOB corvale_test_font_files /usr/share/fonts/truetype/open-sans/OpenSans-*.ttf
       /usr/share/fonts/truetype/dejavu/DejaVuSans*.ttf
       /usr/share/fonts/truetype/dejavu/DejaVuSerif*.ttf)
  foreach(font ${corvale_test_font_files})
    get_filename_component(font_name ${font} NAME)
    file(CREATE_LINK ${font} ${CORVALE_TEST_FONT_DIR}/${font_name} COPY_ON_ERROR SYMBOLIC)
  endforeach()
endif()
function(corvale_use_test_fonts name)
  if(CORVALE_TEST_FONT_DIR)
    # Wine's drive Z: is the Linux root.
    target_compile_definitions(${name} PRIVATE CORVALE_TEST_FONT_DIR="Z:${CORVALE_TEST_FONT_DIR}")
  endif()
endfunction()

# A static Qt links only its default platform plugin (windows) into a program; the widget tests
# run on the offscreen one.
function(corvale_import_offscreen_plugin name)
  get_target_property(qt_core_type Qt6::Core TYPE)
  if(qt_core_type STREQUAL "STATIC_LIBRARY")
    qt_import_plugins(${name} INCLUDE Qt6::QOffscreenIntegrationPlugin)
  endif()
endfunction()
