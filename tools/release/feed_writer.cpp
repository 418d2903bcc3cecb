/*
 * Builds the feed as a JSON document in memory, signing each package on the way, and writes it out
 * last. A signing failure therefore returns before an existing feed file is truncated.
 */
#include "feed_writer.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "signing.h"

namespace ombrel::release {

Status writeFeed(const FeedRequest& request) {
  using Json = nlohmann::ordered_json;
  // Shared by the full package, whose fields go at the top level of the feed, and by each delta,
  // which gets an object of its own.
  auto describe = [&](const FeedPackageEntry& p, Json& out) -> Status {
    Signed s = TRY(signFile(request.secretKeyFile, p.file));
    out["url"] = p.url;
    out["size"] = s.size;
    out["signature"] = s.signature;
    return {};
  };
  Json feed;
  feed["version"] = request.version;
  if (!request.notes.empty()) feed["notes"] = request.notes;
  if (!request.date.empty()) feed["date"] = request.date;
  TRY(describe(request.package, feed));
  if (!request.deltas.empty()) {
    Json deltas = Json::array();
    for (const FeedPackageEntry& d : request.deltas) {
      Json delta;
      delta["from"] = d.from;
      TRY(describe(d, delta));
      deltas.push_back(std::move(delta));
    }
    feed["deltas"] = std::move(deltas);
  }
  std::ofstream out(request.output, std::ios::binary | std::ios::trunc);
  out << feed.dump(2) << "\n";
  out.close();
  // Tested after close(), which flushes the buffer, so that a late write error is reported too.
  if (!out) return fail(request.output + ": cannot be written");
  return {};
}

}  // namespace ombrel::release
