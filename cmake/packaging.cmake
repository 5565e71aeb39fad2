# `cpack -G DEB` (or `make package` in a build folder) makes the Debian package veltor-updater
# from what `cmake --install` installs. Its dependencies are read from the programs themselves
# (dpkg-shlibdeps), so that a build with VELTOR_STATIC_RUNTIME off asks for the shared libraries
# it links against.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veltor-updater)
set(CPACK_PACKAGE_VENDOR "The VELTOR Updater authors")
set(CPACK_PACKAGE_CONTACT "The VELTOR Updater authors <updater@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "firmware updater for VELTOR units over a serial line")
# Debian shows the description as it stands; its lines stay within 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "Loads a firmware image into a VELTOR unit over a serial line (115200 baud,"
       "8N1, no flow control) and reads the unit's version identification."
       "veltor-update is the command-line updater for scripts and production benches,"
       "veltor-updater the desktop dialog, and veltor-sim a virtual unit on a"
       "pseudo-terminal, to try both without hardware.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.invalid/veltor-updater")

# What Debian wants in the package's doc folder besides README and LICENSE: the licence as
# "copyright" and a changelog, dated from SOURCE_DATE_EPOCH when set so that builds repeat.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    include(GNUInstallDirs)
    set(VELTOR_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/veltor-updater)
    string(TIMESTAMP VELTOR_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_BINARY_DIR}/changelog @ONLY)
    find_program(GZIP_EXECUTABLE gzip REQUIRED)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
                       COMMAND ${GZIP_EXECUTABLE} -9nkf ${CMAKE_BINARY_DIR}/changelog
                       DEPENDS ${CMAKE_BINARY_DIR}/changelog
                       VERBATIM)
    add_custom_target(veltor_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
    install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${VELTOR_DOC_DIR})
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${VELTOR_DOC_DIR} RENAME copyright)
endif()

include(CPack)
