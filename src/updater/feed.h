// The update feed document: one JSON object per system and processor that
// names the newest release, its full package and optional delta packages.
// This unit owns the feed's name, its decoding (capped at 1 MiB) and the
// decision whether it offers a newer version than the running one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "updater/rfc3339.h"

namespace ombrel::updater {

// Longest feed document read; a longer one fails to decode.
inline constexpr size_t kFeedLimit = 1'048'576;

// A downloadable, signed package: its address, exact byte length and the
// standard Base64 Ed25519 signature over its SHA-256 digest.
struct FeedPackage {
  std::string url;
  int64_t size = 0;
  std::string signature;
};

// A delta package that updates the installed version `from`.
struct FeedDelta {
  std::string from;
  FeedPackage package;
};

struct Feed {
  std::string version;
  std::string notes;              // release notes in Markdown
  std::optional<Timestamp> date;  // absent when missing or not RFC 3339
  FeedPackage package;
  std::vector<FeedDelta> deltas;
};

// "update-linux-" + processor + ".json", the processor being the one this
// program was built for ("amd64" or "arm64").
std::string feedName();
// The feed's address below the configured base URL.
std::string feedUrl(std::string_view base);

// Decodes a feed document. Unknown members are ignored; a member of the
// wrong type fails. Completeness is the caller's question.
Result<Feed> decodeFeed(std::string_view body);

// Reads a fetched feed against the running version: the feed when it offers
// a greater version, nothing when it does not, or the check's error
// ("ovato: checking for updates: ...", "incomplete manifest" when the
// version, package URL or signature is empty).
Result<std::optional<Feed>> offeredRelease(std::string_view body, std::string_view currentVersion);

// Wraps a failure of fetching or decoding the feed as the check's error.
Error checkError(const Error& cause);

}  // namespace ombrel::updater
