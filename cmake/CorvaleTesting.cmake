# GoogleTest, Google Benchmark and a helper to declare a test program.
if(CORVALE_WIN32_LAYER_ONLY)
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
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${CORVALE_CONCURRENCY_CASES}"
                       PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "${CORVALE_TEST_NO_BUS}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${CORVALE_CONCURRENCY_CASES}"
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
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
