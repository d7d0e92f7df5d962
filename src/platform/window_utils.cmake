if(WIN32)
  list(APPEND PLATFORM_SOURCES win32/window_utils_win32.cpp)
  list(APPEND PLATFORM_LIBS user32 kernel32)
else()
  # Plain xcb for the queries (replies waited for with a deadline, errors as values) and Xlib on
  # the same connection for the text-property conversion.
  find_package(X11 REQUIRED)
  list(APPEND PLATFORM_SOURCES x11/window_utils_x11.cpp)
  list(APPEND PLATFORM_PRIVATE_LIBS X11::X11 X11::X11_xcb X11::xcb)
endif()
