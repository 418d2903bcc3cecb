# Makes the manifest of the end-to-end update test's program: a signing key
# of its own (made once per build folder by the release tool) and a feed on
# a loopback address that the test serves. Run by the build:
#   cmake -DTOOL=... -DMANIFEST=manifest.json -DKEY=... -DURL=... -DOUT=....cpp -P update_manifest.cmake
if(NOT EXISTS ${KEY})
  execute_process(COMMAND ${TOOL} keygen ${KEY} OUTPUT_VARIABLE public RESULT_VARIABLE failed
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed)
    message(FATAL_ERROR "the release tool could not make the test key")
  endif()
  file(WRITE ${KEY}.pub "${public}")
endif()
file(READ ${KEY}.pub public)
file(READ ${MANIFEST} manifest)
string(JSON manifest SET "${manifest}" updates url "\"${URL}\"")
string(JSON manifest SET "${manifest}" updates publicKey "\"${public}\"")
file(WRITE ${OUT}.new "// Generated for the end-to-end update test; do not edit.
#include \"updates/manifest.h\"

namespace ombrel::updates {

const std::string_view kManifestSource = R\"ombrel-manifest(${manifest})ombrel-manifest\";

}  // namespace ombrel::updates
")
file(RENAME ${OUT}.new ${OUT})
