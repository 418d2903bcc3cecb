/*
 * Streams a package into a file and hashes it as it arrives, so the signature check needs no
 * second read. Write faults, fetch faults, a failed close and a wrong length are each reported
 * before the signature is looked at.
 */
#include "updater/download.h"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <algorithm>
#include <chrono>

#include "common/fd.h"

namespace ombrel::updater {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

}  // namespace

Status downloadPackage(const Fetch& fetch, const FeedPackage& package, const PublicKey& key, const std::string& target,
                       const Progress& progress) {
  int raw = ::open(target.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (raw < 0) return fail(Error::wrap("downloading: %w", Error::system(errno)));
  UniqueFd file(raw);

  // One byte more than announced shows that a package is too long: for a size of 100, counting
  // stops at 101 and the length check fails.
  const uint64_t limit = static_cast<uint64_t>(package.size) + 1;
  uint64_t count = 0;
  bool started = false;
  Error writeError;
  Sha256 hash;
  Clock::time_point lastReport = Clock::now();
  auto report = [&] {
    lastReport = Clock::now();
    if (progress) progress(static_cast<int64_t>(count), package.size);
  };

  Status fetched = fetch(package.url, [&](std::string_view piece) {
    started = true;
    piece = piece.substr(0, static_cast<size_t>(std::min<uint64_t>(piece.size(), limit - count)));
    hash.update(piece);
    for (size_t at = 0; at < piece.size();) {
      ssize_t n = ::write(file.get(), piece.data() + at, piece.size() - at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        writeError = Error::system(errno);
        report();
        return false;
      }
      at += static_cast<size_t>(n);
    }
    count += piece.size();
    // Reports are spaced out, but reaching the full size is reported at once.
    if (count >= static_cast<uint64_t>(package.size) || Clock::now() - lastReport >= kProgressInterval) report();
    return count < limit;
  });
  // Shows the final count, which the interval may have held back.
  if (!fetched && started) report();
  // A failed write makes the callback stop the fetch, so the write error is the real cause and
  // goes first.
  if (!writeError.empty()) return fail(Error::wrap("downloading: %w", writeError));
  // A fetch that fails before its first piece keeps its error unwrapped.
  if (!fetched) return fail(started ? Error::wrap("downloading: %w", fetched.error()) : fetched.error());
  if (::close(file.release()) != 0) return fail(Error::wrap("downloading: %w", Error::system(errno)));

  if (count != static_cast<uint64_t>(package.size))
    return fail(fmt::format("downloaded {} bytes, want {}", count, package.size));
  return verifySignature(key, hash.finish(), package.signature);
}

}  // namespace ombrel::updater
