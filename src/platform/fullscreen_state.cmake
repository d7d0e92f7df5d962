if(WIN32)
  list(APPEND PLATFORM_SOURCES win32/fullscreen_state_win32.cpp)
  list(APPEND PLATFORM_LIBS user32 shell32 dwmapi)
endif()
# X11: in window_utils_x11.cpp, on the connection the foreground queries share.
