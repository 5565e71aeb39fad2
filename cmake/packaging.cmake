# `cpack -G DEB` (or `make package` in a build folder) makes two Debian packages from what
# `cmake --install` installs, one per install component:
# - veltor-update (component cli): the command-line updater and the virtual unit, their manual
#   pages and bash completions, and the udev rule; no Qt, for a headless bench;
# - veltor-updater (component dialog): the Qt dialog, its manual page, desktop entry, icons and
#   AppStream data; it needs veltor-update of the same version.
# Their library dependencies are read from the programs themselves (dpkg-shlibdeps), so that a
# build with VELTOR_STATIC_RUNTIME off asks for the shared libraries it links against.
include(GNUInstallDirs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veltor-updater)
set(CPACK_PACKAGE_VENDOR "The VELTOR Updater authors")
set(CPACK_PACKAGE_CONTACT "The VELTOR Updater authors <updater@example.invalid>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)

# Revision 1 was the single package veltor-updater that held everything; the split into two
# is revision 2, so that the files that moved to veltor-update can name what they replace.
set(CPACK_DEBIAN_PACKAGE_RELEASE 2)
set(VELTOR_DEB_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
if(VELTOR_BUILD_GUI)
    list(APPEND CPACK_COMPONENTS_ALL dialog)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.invalid/veltor-updater")

# Debian shows the descriptions as they stand; their lines stay within 80 columns.
set(CPACK_DEBIAN_CLI_PACKAGE_NAME veltor-update)
set(CPACK_COMPONENT_CLI_DESCRIPTION
    "command-line firmware updater for VELTOR units over a serial line\n"
    "Loads a firmware image into a VELTOR unit over a serial line (115200 baud,\n"
    "8N1, no flow control) and reads the unit's version identification, for\n"
    "scripts and production benches: several units at once, JSON events and a\n"
    "log, serial servers across the network (RFC 2217, raw TCP).\n"
    "veltor-sim is a virtual unit on a pseudo-terminal, to try it without\n"
    "hardware. A udev rule gives the user at the seat USB serial adapters.")
string(REPLACE ";" "" CPACK_COMPONENT_CLI_DESCRIPTION "${CPACK_COMPONENT_CLI_DESCRIPTION}")
# The old single package held these files.
set(CPACK_DEBIAN_CLI_PACKAGE_BREAKS "veltor-updater (<< ${VELTOR_DEB_VERSION})")
set(CPACK_DEBIAN_CLI_PACKAGE_REPLACES "veltor-updater (<< ${VELTOR_DEB_VERSION})")

set(CPACK_DEBIAN_DIALOG_PACKAGE_NAME veltor-updater)
set(CPACK_COMPONENT_DIALOG_DESCRIPTION
    "desktop dialog that loads firmware into VELTOR units over a serial line\n"
    "Choose the serial port and a firmware image, then start the update: the\n"
    "dialog shows every step and each acknowledged block, tells the unit's\n"
    "verdict and keeps a history of every session. It also reads the unit's\n"
    "version identification.")
string(REPLACE ";" "" CPACK_COMPONENT_DIALOG_DESCRIPTION "${CPACK_COMPONENT_DIALOG_DESCRIPTION}")
set(CPACK_DEBIAN_DIALOG_PACKAGE_DEPENDS "veltor-update (= ${VELTOR_DEB_VERSION})")
set(CPACK_DEBIAN_DIALOG_PACKAGE_SECTION electronics)

# What Debian wants in each package's doc folder: the licence as "copyright" and a changelog,
# dated from SOURCE_DATE_EPOCH when set so that builds repeat; README goes with the
# command-line package, which the dialog's needs. And lintian's overrides, each with its reason.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    string(TIMESTAMP VELTOR_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
    find_program(GZIP_EXECUTABLE gzip REQUIRED)
    set(VELTOR_PACKAGES veltor-update:cli)
    if(VELTOR_BUILD_GUI)
        list(APPEND VELTOR_PACKAGES veltor-updater:dialog)
    endif()
    foreach(entry ${VELTOR_PACKAGES})
        string(REPLACE ":" ";" entry ${entry})
        list(GET entry 0 VELTOR_DEB_NAME)
        list(GET entry 1 component)
        set(changelog ${CMAKE_BINARY_DIR}/debian-changelog/${VELTOR_DEB_NAME}/changelog.Debian)
        configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${changelog} @ONLY)
        add_custom_command(OUTPUT ${changelog}.gz
                           COMMAND ${GZIP_EXECUTABLE} -9nkf ${changelog}
                           DEPENDS ${changelog}
                           VERBATIM)
        add_custom_target(veltor_changelog_${component} ALL DEPENDS ${changelog}.gz)
        set(doc ${CMAKE_INSTALL_DATADIR}/doc/${VELTOR_DEB_NAME})
        install(FILES ${changelog}.gz DESTINATION ${doc} COMPONENT ${component})
        install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${doc} RENAME copyright
                COMPONENT ${component})
        install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/lintian/${VELTOR_DEB_NAME}
                DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT ${component})
    endforeach()
    install(FILES ${PROJECT_SOURCE_DIR}/README.md
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/veltor-update COMPONENT cli)
endif()

include(CPack)
