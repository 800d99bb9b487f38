# Installation and the Debian package. Programs go to bin/, the run-time libraries (under the
# file names the system knows them by) to lib/packwatch/. A program finds those libraries
# through its run path; Sorrel.dll finds its C runtime beside itself.
set(PACKWATCH_INSTALL_LIBDIR lib/packwatch)

set(packwatch_programs vnbctl)
if(TARGET packwatch-cli)
  list(APPEND packwatch_programs packwatch-cli)
endif()
if(TARGET packwatch)
  list(APPEND packwatch_programs packwatch)
endif()
set_target_properties(${packwatch_programs} PROPERTIES INSTALL_RPATH "$ORIGIN/../${PACKWATCH_INSTALL_LIBDIR}")
install(TARGETS ${packwatch_programs} RUNTIME DESTINATION bin)

set_target_properties(Sorrel PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS TesselDll Brantel Sorrel msvcr100
  LIBRARY DESTINATION ${PACKWATCH_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${PACKWATCH_INSTALL_LIBDIR})

set(CPACK_PACKAGE_NAME packwatch)
set(CPACK_PACKAGE_VENDOR "Packwatch")
set(CPACK_PACKAGE_CONTACT "Packwatch developers <packwatch@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Battery and EC inspection tool for notebook firmware engineers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# Dependencies come from the shared-library scan of what is installed; our own libraries under
# lib/packwatch/ are found there.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the scan cannot see: the windows' font, and Qt's platform plugins, which Qt loads at run
# time (xcb on a desktop, offscreen without one).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
set(CPACK_GENERATOR DEB)
include(CPack)
