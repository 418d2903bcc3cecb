# The updater's libraries: libsodium (SHA-256, Ed25519), libarchive (the
# gzip-compressed tar of full packages) and libcurl (HTTPS downloads); zlib,
# for raw DEFLATE in delta packages, is linked by the core already.
pkg_check_modules(UPDATER_LIBS REQUIRED IMPORTED_TARGET libsodium libarchive libcurl)
target_link_libraries(ombrel_core PUBLIC PkgConfig::UPDATER_LIBS)

# A run of the executable inside this build tree is a development run,
# which never updates itself; an installed copy lies elsewhere.
set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/updates/updates.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS OMBREL_BUILD_TREE="${CMAKE_BINARY_DIR}")
