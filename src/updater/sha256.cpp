#include "updater/sha256.h"

#include <cstdlib>
#include <mutex>

namespace ombrel::updater {

void initSodium() {
  static std::once_flag once;
  // sodium_init fails only when the system has no random source at all,
  // which leaves nothing sensible to do.
  std::call_once(once, [] {
    if (sodium_init() < 0) std::abort();
  });
}

Sha256::Sha256() {
  initSodium();
  crypto_hash_sha256_init(&state_);
}

void Sha256::update(const void* data, size_t size) {
  crypto_hash_sha256_update(&state_, static_cast<const unsigned char*>(data), size);
}

Digest Sha256::finish() {
  Digest digest;
  crypto_hash_sha256_final(&state_, digest.data());
  return digest;
}

std::string hex(const Digest& digest) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

}  // namespace ombrel::updater
