if(WIN32)
  list(APPEND PLATFORM_SOURCES win32/hung_window_win32.cpp)
  list(APPEND PLATFORM_LIBS user32)
else()
  # X11 has no such judgement of its own (a window manager's _NET_WM_PING is private to it).
  list(APPEND PLATFORM_SOURCES none/hung_window_none.cpp)
endif()
