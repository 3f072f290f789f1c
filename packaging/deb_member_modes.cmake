# Run by cpack after it has written the packages (CPACK_POST_BUILD_SCRIPTS). cpack writes the
# members of a .deb archive (debian-binary, control.tar.*, data.tar.*) as files of its own
# and takes each member's mode from them, so that the umask cpack runs under would get into
# the package's bytes. Each member is given mode 0644 here, as dpkg-deb gives it.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE "${package}" _size)
  file(READ "${package}" _magic LIMIT 8)
  if(NOT _magic STREQUAL "!<arch>\n")
    message(FATAL_ERROR "${package} is no ar archive")
  endif()
  # Each member: a 60-byte header (name 16, time 12, owner 6, group 6, mode 8, size 10,
  # end 2) and its bytes, padded to an even length.
  set(_offset 8)
  while(_offset LESS _size)
    file(READ "${package}" _header OFFSET ${_offset} LIMIT 60)
    string(SUBSTRING "${_header}" 48 10 _member_size)
    string(STRIP "${_member_size}" _member_size)
    if(NOT _member_size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package}: no ar member header at byte ${_offset}")
    endif()
    math(EXPR _mode_at "${_offset} + 40")
    execute_process(
      COMMAND sh -c "printf '100644  ' | dd of=\"$1\" bs=1 seek=$2 conv=notrunc status=none" sh "${package}" ${_mode_at}
      COMMAND_ERROR_IS_FATAL ANY)
    math(EXPR _offset "${_offset} + 60 + ${_member_size} + (${_member_size} % 2)")
  endwhile()
endforeach()
