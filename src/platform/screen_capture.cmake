if(WIN32)
  list(APPEND PLATFORM_SOURCES win32/screen_capture_win32.cpp)
  list(APPEND PLATFORM_LIBS gdi32 user32)
else()
  # xcb rather than Xlib: X errors come back as values instead of reaching Xlib's process-wide
  # handler, and MIT-SHM (xcb-shm) spares a 33 MB reply through the socket at 3840x2160.
  find_package(X11 REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(XCB_SHM REQUIRED IMPORTED_TARGET xcb-shm)
  list(APPEND PLATFORM_SOURCES x11/screen_capture_x11.cpp)
  list(APPEND PLATFORM_PRIVATE_LIBS X11::xcb PkgConfig::XCB_SHM)
endif()
