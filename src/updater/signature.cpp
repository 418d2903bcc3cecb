/*
 * Decodes the public key and the signature from Base64 to their fixed lengths, then has libsodium
 * check the signature over the digest.
 */
#include "updater/signature.h"

#include <sodium.h>

#include <optional>
#include <vector>

namespace ombrel::updater {
namespace {

// Strict standard Base64 (with padding) of exactly `size` bytes.
std::optional<std::vector<unsigned char>> decodeBase64(std::string_view text, size_t size) {
  initSodium();
  std::vector<unsigned char> bytes(size + 3);
  size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, the decoder may succeed although it stopped at a foreign character, so
  // the end must be that of the text. A 32-byte key takes 44 characters, the last one "=".
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size() || length != size)
    return std::nullopt;
  bytes.resize(size);
  return bytes;
}

}  // namespace

Result<PublicKey> decodePublicKey(std::string_view base64) {
  const char* space = " \t\r\n\v\f";
  size_t first = base64.find_first_not_of(space);
  // A blank text has no first character to cut from and becomes empty, which then fails to decode.
  base64 = first == std::string_view::npos ? std::string_view{}
                                           : base64.substr(first, base64.find_last_not_of(space) - first + 1);
  auto bytes = decodeBase64(base64, crypto_sign_PUBLICKEYBYTES);
  if (!bytes) return fail("invalid update public key");
  PublicKey key{};
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

Status verifySignature(const PublicKey& key, const Digest& digest, std::string_view signatureBase64) {
  auto signature = decodeBase64(signatureBase64, crypto_sign_BYTES);
  // The decoding is tested first, as there are no signature bytes to pass on without it.
  if (!signature || crypto_sign_verify_detached(signature->data(), digest.data(), digest.size(), key.data()) != 0)
    return fail("the update is not signed with the app's key");
  return {};
}

}  // namespace ombrel::updater
