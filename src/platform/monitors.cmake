if(WIN32)
  list(APPEND PLATFORM_SOURCES win32/monitors_win32.cpp)
  list(APPEND PLATFORM_LIBS user32)
else()
  # Xlib's RandR: the monitors (RandR 1.5), else the CRTCs; _NET_WORKAREA from the root window.
  find_package(X11 REQUIRED)
  list(APPEND PLATFORM_SOURCES x11/monitors_x11.cpp)
  list(APPEND PLATFORM_PRIVATE_LIBS X11::X11 X11::Xrandr)
endif()
