# The installed programs: each goes into bin/ with a manual page in section 1,
# made at build time by help2man from the program's own --help, so the option
# table lives in one place.
#
#   zorvik_program(<target> [VERSION_STRING] [HELP_FILTER <sed script>])
#
# A new program needs one zorvik_program(<target>) line in man/CMakeLists.txt
# and a help2man include file man/<target>.h2m: its [NAME] line and the
# sections its --help does not hold (DESCRIPTION, EXIT STATUS, FILES, EXAMPLES,
# SEE ALSO). The program must answer --help (with a "Usage: <target> ..." line,
# as CLI11 prints it) and --version ("<target> <version>") with status 0,
# without a display. The line also adds it to ZORVIK_PROGRAMS, the list the
# install and package tests walk: they want each page to have NAME, SYNOPSIS,
# DESCRIPTION, OPTIONS, EXIT STATUS, FILES and EXAMPLES, and the package of
# every library the program links in the package's Depends (dpkg-shlibdeps
# puts it there). A library that matters to users can also be named in the
# Depends patterns of tests/package/CMakeLists.txt.
#
# VERSION_STRING: the program has no --version (zorvik), so the page takes the
#   package version from here.
# HELP_FILTER: a sed script that lays the --help text out as help2man reads it.
include(GNUInstallDirs)
find_program(HELP2MAN help2man REQUIRED)
find_program(GZIP gzip REQUIRED)

function(zorvik_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "VERSION_STRING" "HELP_FILTER" "")
  set(include ${CMAKE_CURRENT_SOURCE_DIR}/${target}.h2m)
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${target}.1)
  set(program $<TARGET_FILE:${target}>)
  set(depends ${target} ${include})
  set(options --no-info --include=${include} --output=${page})
  if(arg_VERSION_STRING)
    list(APPEND options "--version-string=${target} ${PROJECT_VERSION}")
  endif()
  if(arg_HELP_FILTER)
    # help2man runs a program by path: a wrapper that pipes the help through sed.
    set(filter ${CMAKE_CURRENT_SOURCE_DIR}/${arg_HELP_FILTER})
    set(program ${CMAKE_CURRENT_BINARY_DIR}/help-filter/${target})
    file(GENERATE OUTPUT ${program}
         CONTENT "#!/bin/sh\nset -e\n\"$<TARGET_FILE:${target}>\" \"$@\" | sed -f \"${filter}\"\n"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                          WORLD_READ WORLD_EXECUTE)
    list(APPEND depends ${filter})
  endif()
  # Sanitizer builds would report the leaks of a program's own exit path here.
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
            ${HELP2MAN} ${options} ${program}
    COMMAND ${GZIP} -9nf ${page}
    DEPENDS ${depends}
    COMMENT "Manual page ${target}.1"
    VERBATIM)
  add_custom_target(${target}-manpage ALL DEPENDS ${page}.gz)

  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  set_property(GLOBAL APPEND PROPERTY ZORVIK_PROGRAMS ${target})
  if(NOT arg_VERSION_STRING)
    set_property(GLOBAL APPEND PROPERTY ZORVIK_VERSIONED_PROGRAMS ${target})
  endif()
endfunction()
