# The Debian package, made by CPack from the install rules:
#   cpack --config <build>/CPackConfig.cmake   (scripts/package.sh does it)
# Depends comes from the shared libraries the installed programs link
# (dpkg-shlibdeps), the architecture from dpkg on the building machine.
set(ZORVIK_MAINTAINER "Zorvik maintainers <zorvik@example.org>" CACHE STRING
    "Maintainer field of the Debian package")

# The README, and the copyright file and changelog that Debian wants beside
# every package's programs. The changelog's newest entry must name the project
# version, so a new version cannot be packaged without saying what changed.
file(STRINGS packaging/changelog newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^zorvik \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: the newest entry \"${newest}\" is not for "
                      "version ${PROJECT_VERSION}; add an entry for it at the top")
endif()
set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND ${GZIP} -9nc ${CMAKE_SOURCE_DIR}/packaging/changelog > ${changelog}
  DEPENDS packaging/changelog
  VERBATIM)
add_custom_target(changelog ALL DEPENDS ${changelog})
install(FILES README.md packaging/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorvik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ZORVIK_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "reaction-diffusion stripe patterns on triangle meshes")
# The first line of the Description field is the summary, this is the paragraph.
set(CPACK_PACKAGE_DESCRIPTION
"Zorvik grows two-activator reaction-diffusion stripe patterns on the surface
of a 3-D object read from a PLY triangle mesh, one cell per triangle. zorvik
shows the growing pattern lit and shaded in an OpenGL window, where cells can
be picked as stripe initiators with the mouse; zorvik-batch runs without a
window for scripts and exports the cells' levels, the mesh with the pattern
as vertex colours, or a picture drawn off screen; zorvik-sweep maps the
parameters with many zorvik-batch runs, here or over machines with GNU
parallel, into a table and a labelled sheet of pictures; zorvik-shape cuts a
grown pattern along a smooth border into a two-colour 3MF for a two-extruder
printer, or a coloured GLB, glTF, OBJ or PLY mesh.")
# zorvik-sweep sets its sheet's labels in DejaVu Sans, and hands runs to other
# machines through GNU parallel.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, parallel")
include(CPack)
