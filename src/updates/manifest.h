// The application manifest built into the program: the JSON document of
// src/updates/manifest.json as it was embedded at build time, and the
// three members the program reads at run time. The rest of the manifest
// describes packaging and build settings.
#pragma once

#include <string>
#include <string_view>

namespace ombrel::updates {

// The embedded manifest's text (generated at configure time).
extern const std::string_view kManifestSource;

struct Manifest {
  std::string version;
  std::string updatesUrl;
  std::string updatesPublicKey;
};

// Reads `version`, `updates.url` and `updates.publicKey` from `source`.
// Member names match without regard to letter case. The manifest is only
// ever read this way, so a member that is missing, of another type, or a
// document that does not parse leaves its fields empty instead of failing.
Manifest readManifest(std::string_view source);

// The embedded manifest, read anew on every call.
inline Manifest builtInManifest() { return readManifest(kManifestSource); }

}  // namespace ombrel::updates
