list(APPEND PLATFORM_SOURCES browser_choice_common.cpp) if (WIN32)
    list(APPEND PLATFORM_SOURCES win32 / browser_choice_win32.cpp)
        list(APPEND PLATFORM_LIBS shell32) else()
            list(APPEND PLATFORM_SOURCES linux / browser_choice_linux.cpp) endif()
