# Settings that differ between the package generators, read by cpack once
# per generator: the Debian package installs under /usr, the release
# archive's folder is itself the installation prefix.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
else()
  set(CPACK_PACKAGING_INSTALL_PREFIX /)
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_OMBREL_ARCHIVE_NAME}")
endif()
