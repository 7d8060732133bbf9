# The Debian package of the installed layout, built by CPack (scripts/package):
#   build/tarvane_<version>_<architecture>.deb
# Its dependencies are what dpkg-shlibdeps finds the binaries linked to, plus what the program loads or reads
# at run time without linking it.
set(TARVANE_MAINTAINER "The Tarvane developers <tarvane@example.org>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvane)
set(CPACK_PACKAGE_VENDOR "The Tarvane developers")
set(CPACK_PACKAGE_CONTACT ${TARVANE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "move the photos and videos of an iPhone or iPad into a folder")
# The extended description, in lines of Debian's width.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Tarvane moves the photos and videos of a connected iPhone or iPad into a"
  "folder on the computer, in dated sub-folders. Every file is staged, its byte"
  "counts and SHA-256 are checked before it is placed, a file that is already"
  "there is recognised, and every decision is written to a CSV log in the"
  "destination. In move mode an original is deleted from the device only after"
  "its whole group (picture, live-photo movie, edits) has been placed.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The icon font the screens draw their glyphs with; libgphoto2's port drivers (USB), which it loads at run time
# (its camera drivers come with libgphoto2 itself, which the program links).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-material-design-icons-iconfont, libgphoto2-port12")

# What every Debian package carries in its documentation folder.
set(TARVANE_DEBIAN_DOC ${CMAKE_BINARY_DIR}/debian-doc)
configure_file(host/resources/debian/changelog.in ${TARVANE_DEBIAN_DOC}/changelog @ONLY)
execute_process(COMMAND gzip -9 -n -f ${TARVANE_DEBIAN_DOC}/changelog COMMAND_ERROR_IS_FATAL ANY)
install(FILES host/resources/debian/copyright ${TARVANE_DEBIAN_DOC}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarvane)

include(CPack)
