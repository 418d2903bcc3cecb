/*
 * Creates Ed25519 keys and signs files with them through libsodium. makeKeyPair stores the secret
 * key as a line of Base64, which signFile reads back and decodes. What gets signed is the file's
 * SHA-256 digest, so a verifier must hash the file first.
 */
#include "signing.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include "tree.h"
#include "updater/sha256.h"

namespace ombrel::release {

std::string base64(const unsigned char* bytes, size_t size) {
  // The length includes a terminating NUL: 32 bytes need 44 characters plus one.
  std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

Result<std::string> makeKeyPair(const std::string& secretKeyFile) {
  updater::initSodium();
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(pk, sk);
  std::string text = base64(sk, sizeof sk) + "\n";
  sodium_memzero(sk, sizeof sk);
  // O_EXCL makes an existing file an error, so a key in use is not overwritten.
  int fd = ::open(secretKeyFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fail(secretKeyFile + ": " + Error::system(errno).text());
  bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  sodium_memzero(text.data(), text.size());
  // close() comes first in the condition so that the descriptor is closed even after a short
  // write.
  if (::close(fd) != 0 || !written) return fail(secretKeyFile + ": the key could not be written");
  return base64(pk, sizeof pk);
}

Result<Signed> signFile(const std::string& secretKeyFile, const std::string& file) {
  updater::initSodium();
  std::string keyText = TRY(readWhole(secretKeyFile));
  // The decoder is given no characters to ignore, so the newline that makeKeyPair adds has to go
  // first.
  while (!keyText.empty() && (keyText.back() == '\n' || keyText.back() == '\r' || keyText.back() == ' '))
    keyText.pop_back();
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  size_t length = 0;
  if (sodium_base642bin(sk, sizeof sk, keyText.data(), keyText.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      length != sizeof sk)
    return fail(secretKeyFile + ": not a secret signing key");
  sodium_memzero(keyText.data(), keyText.size());

  std::string bytes = TRY(readWhole(file));
  updater::Sha256 hash;
  hash.update(bytes);
  updater::Digest digest = hash.finish();
  unsigned char signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, nullptr, digest.data(), digest.size(), sk);
  sodium_memzero(sk, sizeof sk);
  return Signed{base64(signature, sizeof signature), bytes.size()};
}

}  // namespace ombrel::release
