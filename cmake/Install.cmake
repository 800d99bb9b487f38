# Installation and the Debian packages, one per component:
#   packwatch      the window program, its man page, menu entry, icons and AppStream metainfo
#   packwatch-cli  the command-line program (no Qt), its man page and bash completion
#   packwatch-vnb  the virtual notebook: vnbctl, the stand-in libraries, man page and completion
# The programs carry the libraries they load inside themselves and need nothing of one another.
# The libraries installed in PACKWATCH_INSTALL_LIBDIR (cmake/Packwatch.cmake) keep the file names
# the system knows them by and are private: outside the linker's search path, so no package runs
# ldconfig. Sorrel.dll finds its C runtime beside itself.
include(GNUInstallDirs)
set(packaging ${CMAKE_BINARY_DIR}/packaging)

# A program with its man page, and its bash completion when `completion` is not empty.
function(packwatch_install_program component target completion)
  install(TARGETS ${target} RUNTIME DESTINATION bin COMPONENT ${component})
  install(FILES ${packaging}/man/${target}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT ${component})
  if(completion)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/completions/${target}
      DESTINATION share/bash-completion/completions COMPONENT ${component})
  endif()
endfunction()
packwatch_install_program(window packwatch "")
packwatch_install_program(cli packwatch-cli completion)
packwatch_install_program(vnb vnbctl completion)

install(TARGETS TesselDll Brantel Sorrel msvcr100
  LIBRARY DESTINATION ${PACKWATCH_INSTALL_LIBDIR} COMPONENT vnb
  RUNTIME DESTINATION ${PACKWATCH_INSTALL_LIBDIR} COMPONENT vnb)
set_target_properties(Sorrel PROPERTIES INSTALL_RPATH "$ORIGIN")

install(FILES ${packaging}/${PACKWATCH_APPSTREAM_ID}.desktop DESTINATION share/applications
  COMPONENT window)
install(FILES ${packaging}/${PACKWATCH_APPSTREAM_ID}.metainfo.xml DESTINATION share/metainfo
  COMPONENT window)
install(FILES ${CMAKE_SOURCE_DIR}/resources/art/128.svg DESTINATION share/icons/hicolor/scalable/apps
  RENAME ${PACKWATCH_ICON_NAME}.svg COMPONENT window)
foreach(size ${PACKWATCH_ICON_SIZES})
  install(FILES ${packaging}/icons/${size}x${size}/${PACKWATCH_ICON_NAME}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps COMPONENT window)
endforeach()

# lintian's overrides, each with its reason.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian/packwatch-vnb DESTINATION share/lintian/overrides
  COMPONENT vnb)

# Every package: its copyright and changelog.
foreach(component window cli vnb)
  set(package_window packwatch)
  set(package_cli packwatch-cli)
  set(package_vnb packwatch-vnb)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${packaging}/changelog.gz
    DESTINATION share/doc/${package_${component}} COMPONENT ${component})
endforeach()

set(CPACK_PACKAGE_NAME packwatch)
set(CPACK_PACKAGE_VENDOR "Packwatch developers")
set(CPACK_PACKAGE_CONTACT "${PACKWATCH_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL window cli vnb)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PACKWATCH_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PACKWATCH_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies come from the shared-library scan of what each package installs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PACKWATCH_BIN_DIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

string(CONCAT about_vnb "On a machine without the notebook's embedded controller the programs\n"
  "run against the virtual notebook of package packwatch-vnb.")
set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME packwatch)
set(CPACK_DEBIAN_WINDOW_PACKAGE_SECTION utils)
# What the scan cannot see: the windows' font, and Qt's platform plugins, which Qt loads at run
# time (xcb on a desktop, offscreen without one).
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "fonts-liberation2, qt6-qpa-plugins")
set(CPACK_DEBIAN_WINDOW_PACKAGE_SUGGESTS "packwatch-cli, packwatch-vnb")
string(CONCAT CPACK_COMPONENT_WINDOW_DESCRIPTION
  "battery and EC inspector for notebook firmware engineers\n"
  "Packwatch reads one or two smart battery packs through a notebook's embedded\n"
  "controller (EC) and shows every value the EC mirrors from them: one panel per\n"
  "battery with the identification characters decoded and a health verdict, a\n"
  "strip-chart monitor with a log, the EC RAM box, the Power Wiz figures and a\n"
  "text report.\n"
  "\n"
  "This package holds the desktop program.\n${about_vnb}")

set(CPACK_DEBIAN_CLI_PACKAGE_NAME packwatch-cli)
set(CPACK_DEBIAN_CLI_PACKAGE_SUGGESTS "packwatch-vnb")
string(CONCAT CPACK_COMPONENT_CLI_DESCRIPTION
  "battery and EC readings of Packwatch for scripts\n"
  "packwatch-cli reads the same smart battery records as the Packwatch window,\n"
  "through the notebook's embedded controller (EC), without a desktop: status as\n"
  "text, JSON or CSV, the monitor's log, the report, a check of the health table,\n"
  "and EC RAM tools (read, write, dump, watch, diff).\n"
  "\n"
  "This package holds the command-line program; it needs no Qt.\n${about_vnb}")

set(CPACK_DEBIAN_VNB_PACKAGE_NAME packwatch-vnb)
string(CONCAT CPACK_COMPONENT_VNB_DESCRIPTION
  "virtual notebook for Packwatch: a simulated EC and battery packs\n"
  "The virtual notebook plays a notebook's embedded controller (EC), two smart\n"
  "battery packs with a physical model, the platform firmware and the maker's\n"
  "libraries, so that Packwatch and packwatch-cli run for real on any Linux\n"
  "machine.\n"
  "\n"
  "This package holds vnbctl, which inspects and steers the machine (profiles,\n"
  "batteries, AC, faults, EC RAM), and the stand-in libraries.")
include(CPack)
