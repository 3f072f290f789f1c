# Every compiler and linker flag of the tree, in one place: the warnings, the
# distribution's hardening flags, and what the sanitizer and fuzzer builds change.

add_compile_options(-Wall -Wextra -Wpedantic)

# Position-independent programs, so that the system loads each at an address of its own.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)

# The distribution's hardening flags, the ones dpkg-buildflags gives Debian's own packages
# with every hardening feature on: fortified C library calls, the stack protector, format
# checks, full RELRO and immediate binding. Every program takes them, in the package and in
# the normal build alike. Optimisation and debug information stay the build type's; the
# source path map is this tree's own (dpkg-buildflags writes one for the directory it runs
# in), so that no path of the machine gets into a program and two builds of one commit in
# different directories give the same bytes.
find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
function(vigilor_distribution_flags name out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${DPKG_BUILDFLAGS} --get ${name}
    OUTPUT_VARIABLE _flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(_flags UNIX_COMMAND "${_flags}")
  list(FILTER _flags EXCLUDE REGEX "^(-O|-g|-ffile-prefix-map=)")
  # Fortified calls are left out where they do not work: the sanitizers do not see into
  # them (the calls go to the C library's checking copies instead of the ones the sanitizers
  # watch, whose own checks stand in for fortify's there), and they need optimisation.
  if(VIGILOR_SANITIZE OR VIGILOR_FUZZ OR CMAKE_BUILD_TYPE STREQUAL "Debug")
    list(FILTER _flags EXCLUDE REGEX "^-D_FORTIFY_SOURCE")
  endif()
  set(${out} ${_flags} PARENT_SCOPE)
endfunction()

vigilor_distribution_flags(CPPFLAGS _cppflags)
vigilor_distribution_flags(CFLAGS _cflags)
vigilor_distribution_flags(CXXFLAGS _cxxflags)
vigilor_distribution_flags(LDFLAGS _ldflags)
add_compile_options(${_cppflags} "$<$<COMPILE_LANGUAGE:C>:${_cflags}>" "$<$<COMPILE_LANGUAGE:CXX>:${_cxxflags}>"
                    -ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
add_link_options(${_ldflags})

if(VIGILOR_FUZZ)
  # libFuzzer needs every library instrumented too.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(VIGILOR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
