# Build settings: compiled in, never read from a file at run time. These are
# the release defaults; a test build overrides them on the command line.

set(NORVU_SITE_ORIGIN "https://www.norvu.cn" CACHE STRING
    "Origin of the product web site (API, embedded pages, update host)")
set(NORVU_FILE_HOST "files.norvu.cn" CACHE STRING "Host of produced documents")
set(NORVU_FILE_HOST_2 "oss.norvu.cn" CACHE STRING "Second host of produced documents")
set(NORVU_UPDATE_PUBKEY "" CACHE STRING
    "Base64 of the minisign public-key file that signs update packages (empty: config/update-pubkey.txt)")

if(NORVU_UPDATE_PUBKEY STREQUAL "" AND NORVU_AUTOMATION)
  # Test builds trust the throwaway test key, so end-to-end tests can sign.
  file(READ "${CMAKE_SOURCE_DIR}/tests/e2e/keys/update-test.pub.b64" NORVU_UPDATE_PUBKEY)
  string(STRIP "${NORVU_UPDATE_PUBKEY}" NORVU_UPDATE_PUBKEY)
elseif(NORVU_UPDATE_PUBKEY STREQUAL "")
  file(READ "${CMAKE_SOURCE_DIR}/config/update-pubkey.txt" NORVU_UPDATE_PUBKEY)
  string(STRIP "${NORVU_UPDATE_PUBKEY}" NORVU_UPDATE_PUBKEY)
endif()

# The default share-page hosts: one table for the native and the web side.
file(READ "${CMAKE_SOURCE_DIR}/config/share-platforms.json" _norvu_platforms)
string(JSON _norvu_platform_count LENGTH "${_norvu_platforms}")
math(EXPR _norvu_last "${_norvu_platform_count} - 1")
set(_norvu_hosts "")
foreach(_i RANGE ${_norvu_last})
  string(JSON _host GET "${_norvu_platforms}" ${_i} host)
  list(APPEND _norvu_hosts "${_host}")
endforeach()
set(NORVU_SHARE_HOSTS "${_norvu_hosts}" CACHE STRING "The 16 default share-page hosts, in table order")

string(REGEX REPLACE "^https://" "" NORVU_SITE_HOST "${NORVU_SITE_ORIGIN}")
