# The application manifest "src/updates/manifest.json", compiled into the
# program. The update feed's address and the key its packages are signed
# with are settings of whoever builds and signs the releases, so the copy
# that is embedded takes them from these cache variables; the file in the
# repository leaves them empty.
set(OMBREL_UPDATES_URL "" CACHE STRING "Base URL of the update feed (HTTPS), empty for a build without updates")
set(OMBREL_UPDATES_PUBLIC_KEY "" CACHE STRING "Ed25519 public key of the update feed, standard Base64 (44 characters)")

if(NOT OMBREL_UPDATES_URL STREQUAL "" AND NOT OMBREL_UPDATES_URL MATCHES "^https://[^\"\\\\ ]+$")
  message(FATAL_ERROR "OMBREL_UPDATES_URL must be an https:// address, not \"${OMBREL_UPDATES_URL}\"")
endif()
if(NOT OMBREL_UPDATES_PUBLIC_KEY STREQUAL "" AND NOT OMBREL_UPDATES_PUBLIC_KEY MATCHES "^[A-Za-z0-9+/]+=$")
  message(FATAL_ERROR "OMBREL_UPDATES_PUBLIC_KEY must be a 32-byte key in standard Base64")
endif()
string(LENGTH "${OMBREL_UPDATES_PUBLIC_KEY}" key_length)
if(NOT key_length EQUAL 0 AND NOT key_length EQUAL 44)
  message(FATAL_ERROR "OMBREL_UPDATES_PUBLIC_KEY must be a 32-byte key in standard Base64 (44 characters)")
endif()

# Both values were checked above to need no escaping inside a JSON string.
set(manifest "${OMBREL_MANIFEST}")
string(JSON manifest SET "${manifest}" updates url "\"${OMBREL_UPDATES_URL}\"")
string(JSON manifest SET "${manifest}" updates publicKey "\"${OMBREL_UPDATES_PUBLIC_KEY}\"")
if(manifest MATCHES "\\)ombrel-manifest\"")
  message(FATAL_ERROR "the manifest holds the delimiter of its embedded copy")
endif()
set(MANIFEST_CPP ${CMAKE_CURRENT_BINARY_DIR}/manifest_data.cpp)
file(CONFIGURE OUTPUT ${MANIFEST_CPP} CONTENT [=[
// Generated from src/updates/manifest.json at configure time; do not edit.
#include "updates/manifest.h"

namespace ombrel::updates {

const std::string_view kManifestSource = R"ombrel-manifest(@manifest@)ombrel-manifest";

}  // namespace ombrel::updates
]=] @ONLY)
target_sources(ombrel_core PRIVATE ${MANIFEST_CPP})
