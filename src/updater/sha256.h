// SHA-256 through libsodium, fed piece by piece, as packages are hashed
// while they stream to disk and delta results while they are written.
#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ombrel::updater {

using Digest = std::array<unsigned char, 32>;

class Sha256 {
 public:
  Sha256();
  void update(const void* data, size_t size);
  void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
  Digest finish();

 private:
  crypto_hash_sha256_state state_;
};

// Lower-case hexadecimal, as delta indexes write digests.
std::string hex(const Digest& digest);

// Makes libsodium ready; safe to call from any thread, any number of times.
void initSodium();

}  // namespace ombrel::updater
