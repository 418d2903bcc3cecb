# The updater's libraries: libsodium (SHA-256, Ed25519), libarchive (the
# gzip-compressed tar of full packages) and libcurl (HTTPS downloads); zlib,
# for raw DEFLATE in delta packages, is linked by the core already.
pkg_check_modules(UPDATER_LIBS REQUIRED IMPORTED_TARGET libsodium libarchive libcurl)
target_link_libraries(ombrel_core PUBLIC PkgConfig::UPDATER_LIBS)
