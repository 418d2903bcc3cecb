#include "updater/check.h"

namespace ombrel::updater {

Result<std::optional<Feed>> checkForUpdate(const Fetch& fetch, const std::string& baseUrl,
                                           const std::string& currentVersion) {
  std::string body;
  // One byte beyond the limit is enough to know the document is too long.
  Status fetched = fetch(feedUrl(baseUrl), [&](std::string_view piece) {
    body.append(piece.substr(0, kFeedLimit + 1 - body.size()));
    return body.size() <= kFeedLimit;
  });
  if (!fetched) return fail(checkError(fetched.error()));
  return offeredRelease(body, currentVersion);
}

}  // namespace ombrel::updater
