# Linux: link the HTTP(S)-only libcurl that scripts/setup builds (scripts/build-curl) rather than
# Debian's, which loads some thirty libraries the program never uses. The folder's name carries
# the digest of the build script, computed here as the script does; CORVALE_CURL_ROOT names
# another folder. Without it, the system libcurl is used. The executables find the library
# through the build tree's RPATH.
if(DEFINED CORVALE_CURL_ROOT)
  set(_corvale_curl_root ${CORVALE_CURL_ROOT})
else()
  file(SHA256 ${CMAKE_CURRENT_LIST_DIR}/../scripts/build-curl _corvale_curl_digest)
  string(SUBSTRING ${_corvale_curl_digest} 0 12 _corvale_curl_digest)
  if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(_corvale_curl_cache $ENV{XDG_CACHE_HOME})
  else()
    set(_corvale_curl_cache $ENV{HOME}/.cache)
  endif()
  set(_corvale_curl_root ${_corvale_curl_cache}/corvale/curl-7.88.1-${_corvale_curl_digest})
endif()

if(EXISTS ${_corvale_curl_root}/built AND EXISTS ${_corvale_curl_root}/lib/libcurl.so
   AND EXISTS ${_corvale_curl_root}/include/curl/curl.h)
  # Forced into the cache: a tree first configured against the system libcurl switches over.
  set(CURL_INCLUDE_DIR ${_corvale_curl_root}/include CACHE PATH "libcurl headers" FORCE)
  set(CURL_LIBRARY ${_corvale_curl_root}/lib/libcurl.so CACHE FILEPATH "libcurl" FORCE)
  set(CURL_NO_CURL_CMAKE ON)
  set(CORVALE_OWN_CURL ${_corvale_curl_root} CACHE INTERNAL "")
  message(STATUS "libcurl: the HTTP(S)-only build in ${_corvale_curl_root}")
else()
  if(CORVALE_OWN_CURL)
    # The folder this tree used is gone or the recipe changed: search the system again.
    unset(CURL_INCLUDE_DIR CACHE)
    unset(CURL_LIBRARY CACHE)
    unset(CORVALE_OWN_CURL CACHE)
  endif()
  message(NOTICE "libcurl: no HTTP(S)-only build in ${_corvale_curl_root} (scripts/setup makes "
                 "it); linking the system libcurl, which loads libraries the program never uses")
endif()
