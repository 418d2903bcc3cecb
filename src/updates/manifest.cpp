/*
 * Parses the manifest text and copies three strings out of it, treating bad content as absent.
 * Failed parses, missing members and wrong types all end in `text`, which answers with an empty
 * string.
 */
#include "updates/manifest.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace ombrel::updates {
namespace {

using Json = nlohmann::json;

bool sameLetters(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    // The casts matter: tolower is undefined for a negative char, which a byte of UTF-8 text can
    // be.
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// The member of `object` named `name` in any letter case; an exact match wins.
const Json* member(const Json& object, std::string_view name) {
  // A document that failed to parse arrives as a discarded value, which is not an object, so its
  // members count as missing.
  if (!object.is_object()) return nullptr;
  if (auto exact = object.find(name); exact != object.end()) return &*exact;
  for (auto it = object.begin(); it != object.end(); ++it)
    if (sameLetters(it.key(), name)) return &it.value();
  return nullptr;
}

// Returns a copy, so the Manifest outlives the parsed document.
std::string text(const Json* value) { return value && value->is_string() ? value->get<std::string>() : std::string(); }

}  // namespace

Manifest readManifest(std::string_view source) {
  Json root = Json::parse(source, nullptr, /*allow_exceptions=*/false);
  Manifest manifest;
  manifest.version = text(member(root, "version"));
  if (const Json* updates = member(root, "updates")) {
    manifest.updatesUrl = text(member(*updates, "url"));
    manifest.updatesPublicKey = text(member(*updates, "publicKey"));
  }
  return manifest;
}

}  // namespace ombrel::updates
