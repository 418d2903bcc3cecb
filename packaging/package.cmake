# The packages built from an installation: a Debian package, whose
# dependencies dpkg-shlibdeps computes from the executable, and a release
# archive of the installation folder, which works wherever it is unpacked
# because the program embeds everything it reads. scripts/package builds
# both; in a configured build folder, the `package` target builds and then
# packs, while a bare `cpack` packs whatever the folder last built.
set(OMBREL_PACKAGE_MAINTAINER "The Ombrel developers <ombrel@localhost>" CACHE STRING
  "Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME ombrel)
set(CPACK_PACKAGE_VENDOR "The Ombrel developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "quiet reader for local Markdown files")
set(CPACK_PACKAGE_DESCRIPTION "Ombrel (澄页) opens a Markdown file and shows it rendered, with an outline,
themes and adjustable typography, and edits its source in a plain-text
editor beside the rendered view. Saving never overwrites a file that
another program changed, unsaved text is kept in recovery drafts, and the
rendered document can be printed or exported to PDF.")
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX packages)

# The Debian package installs under /usr and leaves the desktop, type and
# icon caches to the triggers of the packages that own them.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${OMBREL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${OMBREL_HOMEPAGE}")

# The release archive: one folder named after the version and machine,
# holding bin/ and share/ as an installation does.
string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" OMBREL_PLATFORM)
set(CPACK_OMBREL_ARCHIVE_NAME "ombrel-${PROJECT_VERSION}-${OMBREL_PLATFORM}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)

set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/generator.cmake)
include(CPack)
