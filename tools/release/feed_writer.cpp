#include "feed_writer.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "signing.h"

namespace ombrel::release {

Status writeFeed(const FeedSpec& spec) {
  using Json = nlohmann::ordered_json;
  auto describe = [&](const FeedPackageSpec& p, Json& out) -> Status {
    Signed s = TRY(signFile(spec.secretKeyFile, p.file));
    out["url"] = p.url;
    out["size"] = s.size;
    out["signature"] = s.signature;
    return {};
  };
  Json feed;
  feed["version"] = spec.version;
  if (!spec.notes.empty()) feed["notes"] = spec.notes;
  if (!spec.date.empty()) feed["date"] = spec.date;
  TRY(describe(spec.package, feed));
  if (!spec.deltas.empty()) {
    Json deltas = Json::array();
    for (const FeedPackageSpec& d : spec.deltas) {
      Json delta;
      delta["from"] = d.from;
      TRY(describe(d, delta));
      deltas.push_back(std::move(delta));
    }
    feed["deltas"] = std::move(deltas);
  }
  std::ofstream out(spec.output, std::ios::binary | std::ios::trunc);
  out << feed.dump(2) << "\n";
  out.close();
  if (!out) return fail(spec.output + ": cannot be written");
  return {};
}

}  // namespace ombrel::release
