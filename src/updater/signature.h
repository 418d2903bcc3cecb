// The update's signing key and signature check: a plain Ed25519 signature
// (no pre-hashing, no context) over the 32-byte SHA-256 digest of a
// package, both the key and the signature in standard Base64.
#pragma once

#include <array>
#include <string_view>

#include "common/error.h"
#include "updater/sha256.h"

namespace ombrel::updater {

using PublicKey = std::array<unsigned char, 32>;

// White space around the text is ignored; anything but 32 bytes of standard
// Base64 fails with "invalid update public key".
Result<PublicKey> decodePublicKey(std::string_view base64);

// Fails with "the update is not signed with the app's key" when the
// signature does not decode or does not verify.
Status verifySignature(const PublicKey& key, const Digest& digest, std::string_view signatureBase64);

}  // namespace ombrel::updater
