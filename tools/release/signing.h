// The release signing key and package signatures: an Ed25519 key pair
// (the secret key kept as standard Base64 in a file of its own, readable
// by its owner only) and signatures over a file's SHA-256 digest.
#pragma once

#include <string>

#include "common/error.h"

namespace ombrel::release {

std::string base64(const unsigned char* bytes, size_t size);

// Writes a new secret key to `secretKeyFile` (refusing to replace one) and
// returns the public key in standard Base64, as the manifest takes it.
Result<std::string> makeKeyPair(const std::string& secretKeyFile);

// The Base64 signature of `file`'s SHA-256 digest, and its byte length.
struct Signed {
  std::string signature;
  uint64_t size = 0;
};
Result<Signed> signFile(const std::string& secretKeyFile, const std::string& file);

}  // namespace ombrel::release
