if(WIN32)
  list(APPEND PLATFORM_SOURCES
    win32/console_win32.cpp
    win32/process_info_win32.cpp
    win32/single_instance_win32.cpp
    win32/startup_win32.cpp
    win32/thread_name_win32.cpp)
  list(APPEND PLATFORM_LIBS kernel32 user32)
else()
  list(APPEND PLATFORM_SOURCES
    linux/console_linux.cpp
    linux/process_info_linux.cpp
    linux/single_instance_linux.cpp
    linux/startup_linux.cpp
    linux/thread_name_linux.cpp)
endif()
