if(WIN32)
  list(APPEND PLATFORM_SOURCES win32/audio_win32.cpp)
  list(APPEND PLATFORM_LIBS winmm)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # PortAudio, which reaches PulseAudio through ALSA's default device. Its header only: the
  # library is opened on first use (platform/lazy_library.h).
  find_path(PORTAUDIO_INCLUDE_DIR portaudio.h REQUIRED)
  list(APPEND PLATFORM_SOURCES linux/audio_portaudio.cpp)
else()
  list(APPEND PLATFORM_SOURCES none/audio_none.cpp)
endif()
