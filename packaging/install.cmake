# What `cmake --install` puts under the prefix, and the Debian package built
# from it by CPack (scripts/package.sh).
set(QUILLON_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS quillon-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${QUILLON_PACKAGING_DIR}/man/quillon-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The marker that tells an installed program from the build output (and from a
# copy of it): an installed program keeps its state in the user's folders.
file(WRITE ${PROJECT_BINARY_DIR}/generated/installed
     "Installed by Quillon's install step; its programs keep their state in the user's folders.\n")
install(FILES ${PROJECT_BINARY_DIR}/generated/installed DESTINATION ${CMAKE_INSTALL_DATADIR}/quillon)

if(QUILLON_BUILD_APP)
  install(TARGETS quillon RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${QUILLON_PACKAGING_DIR}/man/quillon.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${QUILLON_PACKAGING_DIR}/${QUILLON_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  configure_file(${QUILLON_PACKAGING_DIR}/${QUILLON_APP_ID}.metainfo.xml.in
                 ${PROJECT_BINARY_DIR}/generated/${QUILLON_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/generated/${QUILLON_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${QUILLON_PACKAGING_DIR}/icons/${QUILLON_APP_ID}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 16 32 48 64 128 256)
    install(FILES ${QUILLON_PACKAGING_DIR}/icons/${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${QUILLON_APP_ID}.png)
  endforeach()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quillon developers")
set(CPACK_PACKAGE_CONTACT "Quillon developers <quillon@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "split huge text files line by line into many files")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillon streams a large text file line by line and distributes its lines\n\
into a family of output files: by masks or substrings, black and white, at\n\
random, cut at a character, hashed, or counted into a statistics report. It\n\
comes as a desktop window (quillon) and a command-line tool (quillon-cli).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QUILLON_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
