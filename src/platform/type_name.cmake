# GCC and Clang, MinGW-w64 included, share the Itanium C++ ABI and its demangler.
list(APPEND PLATFORM_SOURCES itanium/type_name_itanium.cpp)
