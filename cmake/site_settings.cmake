# The three build settings every program of a site shares: the CRC seed text and the two
# passwords. A profile or password.dat made with one set does not check with another.
#
# A site keeps its own in a site file, site.conf at the top of the tree (or the file that
# VIGILOR_SITE_FILE names), kept out of git: ./vigilor site writes one with values of its
# own. Every configure reads it, so a fresh build directory builds the site's kit too;
# while it exists it holds over -D and the cache. Without it the cache variables hold:
# the stock settings, or what -D gave.

set(VIGILOR_CRC_SEED "ABCDEFGH" CACHE STRING "Eight-character seed text of the profile CRC")
set(VIGILOR_INSTALLATION_PASSWORD "KOTRY" CACHE STRING "Password of a fresh installation")
set(VIGILOR_MASTER_OLD_PASSWORD "ZUDEL" CACHE STRING "Old password that is always accepted")
set(VIGILOR_SITE_FILE "${CMAKE_SOURCE_DIR}/site.conf" CACHE FILEPATH "The site's build settings, NAME=VALUE lines")

set(_settings VIGILOR_CRC_SEED VIGILOR_INSTALLATION_PASSWORD VIGILOR_MASTER_OLD_PASSWORD)

# Each line NAME=VALUE (blank lines and # comments aside); the values shadow the cache.
function(vigilor_read_site_file file)
  file(STRINGS "${file}" _lines)
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^[ \t]*(#.*)?$")
      continue()
    endif()
    if(NOT _line MATCHES "^([A-Z_]+)=(.*)$" OR NOT CMAKE_MATCH_1 IN_LIST _settings)
      message(FATAL_ERROR "${file}: not a setting of the kit: '${_line}' (it takes ${_settings})")
    endif()
    set(${CMAKE_MATCH_1} "${CMAKE_MATCH_2}" PARENT_SCOPE)
  endforeach()
endfunction()

# Re-read on the next build whenever the site file comes, changes or goes.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VIGILOR_SITE_FILE}")
if(EXISTS "${VIGILOR_SITE_FILE}")
  vigilor_read_site_file("${VIGILOR_SITE_FILE}")
  set(_origin "the site file ${VIGILOR_SITE_FILE}")
else()
  set(_origin "the cache (no site file)")
endif()

string(LENGTH "${VIGILOR_CRC_SEED}" _seed_length)
if(NOT _seed_length EQUAL 8)
  message(FATAL_ERROR "VIGILOR_CRC_SEED must be eight characters, got '${VIGILOR_CRC_SEED}'")
endif()

# The passwords are typed by administrators and compared both exactly and ignoring case:
# capital letters and digits only keep the three administrators in agreement.
foreach(_password IN ITEMS VIGILOR_INSTALLATION_PASSWORD VIGILOR_MASTER_OLD_PASSWORD)
  if(NOT "${${_password}}" MATCHES "^[A-Z0-9]+$")
    message(FATAL_ERROR "${_password} must be capital letters and digits, got '${${_password}}'")
  endif()
endforeach()

# The kit's version as every program's --version and the package say it: the project's own
# for the stock settings, and for a site's a short fingerprint of them after it, so that a
# site's kit and a stock one are told apart (and two sites' kits from each other) without
# the settings themselves being shown.
if(VIGILOR_CRC_SEED STREQUAL "ABCDEFGH" AND VIGILOR_INSTALLATION_PASSWORD STREQUAL "KOTRY"
   AND VIGILOR_MASTER_OLD_PASSWORD STREQUAL "ZUDEL")
  set(VIGILOR_VERSION ${PROJECT_VERSION})
  set(VIGILOR_SETTINGS_NAME "the stock settings")
else()
  string(SHA256 _digest "vigilor-site\n${VIGILOR_CRC_SEED}\n${VIGILOR_INSTALLATION_PASSWORD}\n${VIGILOR_MASTER_OLD_PASSWORD}\n")
  string(SUBSTRING "${_digest}" 0 8 VIGILOR_SETTINGS_FINGERPRINT)
  set(VIGILOR_VERSION "${PROJECT_VERSION}+site.${VIGILOR_SETTINGS_FINGERPRINT}")
  set(VIGILOR_SETTINGS_NAME "site settings ${VIGILOR_SETTINGS_FINGERPRINT}")
endif()
message(STATUS "Vigilor ${VIGILOR_VERSION}: ${VIGILOR_SETTINGS_NAME}, from ${_origin}")
