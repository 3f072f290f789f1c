# Helpers shared by every folder of the tree.

# All programs live in one program directory of the build, beside their data files.
set(VIGILOR_PROGRAM_DIR ${CMAKE_BINARY_DIR}/bin)

# An installed kit keeps the same arrangement: every program beside its files in one
# directory of the kit, and a command on the PATH for each that is a link to it. A program
# finds its directory from its own executable, so it runs there whichever way it is started.
set(VIGILOR_INSTALL_KIT_DIR lib/vigilor CACHE STRING "The kit's program directory, under the prefix")
set(VIGILOR_LINK_DIR ${CMAKE_BINARY_DIR}/packaging/bin)

# Images are no program's code: they go with the kit's shared files, and the kit's
# directory has a link to each, so that a program still finds them beside itself.
set(VIGILOR_INSTALL_SHARE_DIR share/vigilor CACHE STRING "The kit's shared files, under the prefix")
file(RELATIVE_PATH VIGILOR_SHARE_FROM_KIT ${CMAKE_INSTALL_PREFIX}/${VIGILOR_INSTALL_KIT_DIR}
     ${CMAKE_INSTALL_PREFIX}/${VIGILOR_INSTALL_SHARE_DIR})
function(vigilor_install_beside_programs file name component)
  if(name MATCHES "\\.(xpm|png|bmp|ico)$")
    install(FILES ${file} DESTINATION ${VIGILOR_INSTALL_SHARE_DIR} COMPONENT ${component})
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging/shared)
    file(CREATE_LINK ${VIGILOR_SHARE_FROM_KIT}/${name} ${CMAKE_BINARY_DIR}/packaging/shared/${name} SYMBOLIC)
    install(FILES ${CMAKE_BINARY_DIR}/packaging/shared/${name} DESTINATION ${VIGILOR_INSTALL_KIT_DIR} COMPONENT ${component})
  else()
    install(FILES ${file} DESTINATION ${VIGILOR_INSTALL_KIT_DIR} COMPONENT ${component})
  endif()
endfunction()

# vigilor_program(target [COMMAND name] [COMPONENT relay|tools|desktop] [DATA folder-under-data]...)
# puts a program into the program directory and copies the files that ship beside it; the
# install does the same. COMMAND is its name on the PATH where the program's own name is a
# generic one that another program of the system may have. COMPONENT is the package it goes
# into (packaging/CMakeLists.txt): tools by default, desktop for a window program, relay for
# the relay alone. The global properties VIGILOR_PROGRAMS and VIGILOR_COMMANDS list the
# programs and their commands; VIGILOR_COMPONENT_OF_<command> names a command's package.
function(vigilor_program target)
  cmake_parse_arguments(ARG "" "COMMAND;COMPONENT" "DATA" ${ARGN})
  if(NOT ARG_COMMAND)
    set(ARG_COMMAND ${target})
  endif()
  if(NOT ARG_COMPONENT)
    set(ARG_COMPONENT tools)
  endif()
  set_property(GLOBAL APPEND PROPERTY VIGILOR_PROGRAMS ${target})
  set_property(GLOBAL APPEND PROPERTY VIGILOR_COMMANDS ${ARG_COMMAND})
  set_property(GLOBAL PROPERTY VIGILOR_COMPONENT_OF_${ARG_COMMAND} ${ARG_COMPONENT})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VIGILOR_PROGRAM_DIR})
  install(TARGETS ${target} RUNTIME DESTINATION ${VIGILOR_INSTALL_KIT_DIR} COMPONENT ${ARG_COMPONENT})
  # Stripped for a package, a program keeps no compiler notes either, as the
  # distribution's own programs do not.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${VIGILOR_INSTALL_KIT_DIR}/${target}\" COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT ${ARG_COMPONENT})
  file(RELATIVE_PATH _kit_from_bin ${CMAKE_INSTALL_PREFIX}/bin ${CMAKE_INSTALL_PREFIX}/${VIGILOR_INSTALL_KIT_DIR})
  file(MAKE_DIRECTORY ${VIGILOR_LINK_DIR})
  file(CREATE_LINK ${_kit_from_bin}/${target} ${VIGILOR_LINK_DIR}/${ARG_COMMAND} SYMBOLIC)
  install(FILES ${VIGILOR_LINK_DIR}/${ARG_COMMAND} DESTINATION bin COMPONENT ${ARG_COMPONENT})
  set(_copies)
  foreach(data IN LISTS ARG_DATA)
    file(GLOB _files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/${data}/*)
    # password.dat is the site's own: never shipped, never overwritten by an install.
    list(FILTER _files EXCLUDE REGEX "/password\\.dat$")
    foreach(f IN LISTS _files)
      get_filename_component(_name ${f} NAME)
      # NAME.in ships as NAME with the kit's version (the project's VERSION, one place for
      # every program's product information) written into it.
      if(_name MATCHES "^(.+)\\.in$")
        set(_name ${CMAKE_MATCH_1})
        set(_configured ${CMAKE_BINARY_DIR}/data/${data}/${_name})
        configure_file(${f} ${_configured} @ONLY)
        set(f ${_configured})
      endif()
      vigilor_install_beside_programs(${f} ${_name} ${ARG_COMPONENT})
      # A changed data file is copied again on the next build, with or without a relink.
      add_custom_command(OUTPUT ${VIGILOR_PROGRAM_DIR}/${_name}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${f} ${VIGILOR_PROGRAM_DIR}/${_name}
        DEPENDS ${f} VERBATIM)
      list(APPEND _copies ${VIGILOR_PROGRAM_DIR}/${_name})
    endforeach()
  endforeach()
  if(_copies)
    add_custom_target(${target}_data ALL DEPENDS ${_copies})
    add_dependencies(${target} ${target}_data)
  endif()
endfunction()

# vigilor_test(name SOURCES ... LIBS ... [LABELS ...]) builds one GoogleTest executable
# for an area and registers it with CTest. Tests that drive a real terminal or window
# carry the label "real" and run only in the plain build.
function(vigilor_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/test_main.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    VIGILOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VIGILOR_PROGRAM_DIR="${VIGILOR_PROGRAM_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# vigilor_fuzzer(name SOURCES ... LIBS ...) builds a libFuzzer target when VIGILOR_FUZZ is on
# (configure that tree with CC=clang CXX=clang++); scripts/fuzz runs them.
function(vigilor_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT VIGILOR_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()
