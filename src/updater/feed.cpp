/*
 * Turns the feed's JSON text into a Feed and decides whether it offers anything to the running
 * version. decodeFeed checks only size, syntax and member types; offeredRelease builds on it,
 * demands the members an update cannot do without, and compares versions last. The read helpers
 * write into a caller's field and pass the first type error up, prefixed with where it occurred.
 */
#include "updater/feed.h"

#include <nlohmann/json.hpp>

#include "updater/version.h"

namespace ombrel::updater {
namespace {

using Json = nlohmann::json;

#if defined(__x86_64__)
constexpr std::string_view kProcessor = "amd64";
#elif defined(__aarch64__)
constexpr std::string_view kProcessor = "arm64";
#else
#error "updates are built for amd64 and arm64 only"
#endif

// Members that are absent or null keep their zero value, as they would in
// a record decoded field by field.
Status readText(const Json& object, const char* key, std::string& out, std::string_view where) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  if (!it->is_string()) return fail(std::string(where) + key + " is not a text");
  out = it->get<std::string>();
  return {};
}

Status readSize(const Json& object, int64_t& out, std::string_view where) {
  auto it = object.find("size");
  if (it == object.end() || it->is_null()) return {};
  // The parser stores non-negative integers as unsigned, so this branch takes the negative ones.
  // They decode without error, and checkSize in install.cpp rejects them before a download.
  if (it->is_number_integer() && !it->is_number_unsigned()) {
    out = it->get<int64_t>();
    return {};
  }
  // Guards the cast to a signed value: 9223372036854775807 still fits, while one more falls
  // through to the error, as does a fraction such as 1.5.
  if (it->is_number_unsigned() && it->get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX)) {
    out = static_cast<int64_t>(it->get<uint64_t>());
    return {};
  }
  return fail(std::string(where) + "size is not an integer");
}

Status readPackage(const Json& object, FeedPackage& out, std::string_view where) {
  TRY(readText(object, "url", out.url, where));
  TRY(readSize(object, out.size, where));
  TRY(readText(object, "signature", out.signature, where));
  return {};
}

}  // namespace

std::string feedName() { return "update-linux-" + std::string(kProcessor) + ".json"; }

std::string feedUrl(std::string_view base) {
  std::string url(base);
  // A base with or without its final slash gives the same address.
  if (!url.ends_with('/')) url += '/';
  return url + feedName();
}

Result<Feed> decodeFeed(std::string_view body) {
  if (body.size() > kFeedLimit) return fail("the update feed is longer than 1 MiB");
  // With exceptions switched off, a syntax error comes back as a discarded value, which the next
  // line tests.
  Json doc = Json::parse(body, nullptr, false);
  if (doc.is_discarded()) return fail("the update feed is not valid JSON");
  if (!doc.is_object()) return fail("the update feed is not a JSON object");

  Feed feed;
  TRY(readText(doc, "version", feed.version, "the update feed's "));
  TRY(readText(doc, "notes", feed.notes, "the update feed's "));
  std::string date;
  TRY(readText(doc, "date", date, "the update feed's "));
  // A text that is no valid date does not fail the feed, whereas a date of another JSON type
  // already has.
  feed.date = parseRfc3339(date);
  TRY(readPackage(doc, feed.package, "the update feed's "));

  if (auto it = doc.find("deltas"); it != doc.end() && !it->is_null()) {
    if (!it->is_array()) return fail("the update feed's deltas is not an array");
    for (const Json& item : *it) {
      if (!item.is_object()) return fail("a delta of the update feed is not an object");
      FeedDelta delta;
      TRY(readText(item, "from", delta.from, "a delta's "));
      TRY(readPackage(item, delta.package, "a delta's "));
      feed.deltas.push_back(std::move(delta));
    }
  }
  return feed;
}

Error checkError(const Error& cause) { return Error::wrap("ovato: checking for updates: %w", cause); }

Result<std::optional<Feed>> offeredRelease(std::string_view body, std::string_view currentVersion) {
  auto feed = decodeFeed(body);
  if (!feed) return fail(checkError(feed.error()));
  if (feed->version.empty() || feed->package.url.empty() || feed->package.signature.empty())
    return fail("ovato: checking for updates: incomplete manifest");
  // An equal or older version is a successful check with nothing to offer, so it yields an empty
  // optional and no error.
  if (compareVersions(feed->version, currentVersion) <= 0) return std::optional<Feed>{};
  return std::optional<Feed>(std::move(*feed));
}

}  // namespace ombrel::updater
