# The time the kit is dated by (VIGILOR_SOURCE_DATE_EPOCH, seconds since 1970): the manual
# pages and every file of the package carry it, so that two builds of one source give the
# same bytes. In this order: SOURCE_DATE_EPOCH of the environment; the time of the tree's
# last commit; the file SOURCE_DATE_EPOCH at the top of the tree, which git archive fills
# with that time in a source tarball (.gitattributes). Without any of them the build says
# so: its manual pages are dated by the day they are made, and cpack refuses to package it.

set(VIGILOR_SOURCE_DATE_EPOCH "")
set(_date_problem "")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH must be seconds since 1970, got '$ENV{SOURCE_DATE_EPOCH}'")
  endif()
  set(VIGILOR_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
elseif(EXISTS "${CMAKE_SOURCE_DIR}/.git")
  find_program(GIT git)
  if(GIT)
    execute_process(COMMAND ${GIT} -C "${CMAKE_SOURCE_DIR}" log -1 --format=%ct
      OUTPUT_VARIABLE _commit_time ERROR_VARIABLE _git_error RESULT_VARIABLE _status
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE)
    if(_status EQUAL 0 AND _commit_time MATCHES "^[0-9]+$")
      set(VIGILOR_SOURCE_DATE_EPOCH ${_commit_time})
      # A new commit or checkout dates the next build anew.
      execute_process(COMMAND ${GIT} -C "${CMAKE_SOURCE_DIR}" rev-parse --absolute-git-dir
        OUTPUT_VARIABLE _git_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(EXISTS "${_git_dir}/logs/HEAD")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_git_dir}/logs/HEAD")
      endif()
    else()
      # Git refuses a clone another user owns, for one: it is said, not dated "now" unseen.
      string(REGEX REPLACE "\n.*" "" _git_error "${_git_error}")
      set(_date_problem "git cannot read the last commit: ${_git_error}")
    endif()
  else()
    set(_date_problem "the tree is a git checkout, but there is no git to read its last commit")
  endif()
else()
  file(READ "${CMAKE_SOURCE_DIR}/SOURCE_DATE_EPOCH" _file_time LIMIT 64)
  string(STRIP "${_file_time}" _file_time)
  if(_file_time MATCHES "^[0-9]+$")
    set(VIGILOR_SOURCE_DATE_EPOCH ${_file_time})
  else()
    set(_date_problem "the tree is neither a git checkout nor a tarball made by git archive")
  endif()
endif()

if(VIGILOR_SOURCE_DATE_EPOCH STREQUAL "")
  message(WARNING "This build has no date of its source (${_date_problem}). Its manual pages "
    "are dated by the day they are made, and it cannot be packaged: set SOURCE_DATE_EPOCH "
    "(seconds since 1970), or mark the clone safe with "
    "git config --global --add safe.directory ${CMAKE_SOURCE_DIR}")
endif()
