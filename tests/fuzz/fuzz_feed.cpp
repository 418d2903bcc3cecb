// The update feed decoder and the version comparison behind it: any bytes
// are either refused with a message or give a feed; a feed that is offered
// names a version greater than the running one, and the comparison is a
// consistent order (reflexive, antisymmetric) over the versions it sees.
#include "fixture.h"
#include "updater/feed.h"
#include "updater/version.h"

using namespace ombrel;
using namespace ombrel::updater;
using ombrel::fuzz::require;

namespace {

void checkOrder(std::string_view a, std::string_view b) {
  require(compareVersions(a, a) == std::strong_ordering::equal, "a version differs from itself");
  const std::strong_ordering ab = compareVersions(a, b);
  const std::strong_ordering ba = compareVersions(b, a);
  require((ab < 0) == (ba > 0) && (ab == 0) == (ba == 0), "the order of two versions depends on which comes first");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first line is the running version; the rest is the feed document.
  const std::vector<std::string> field = fuzz::fields(data, size, 2);
  const std::string& running = field[0];
  const std::string& body = field[1];

  Result<Feed> feed = decodeFeed(body);
  if (!feed) require(!feed.error().text().empty(), "a refusal without a message");
  else checkOrder(feed->version, running);

  Result<std::optional<Feed>> offered = offeredRelease(body, running);
  if (!offered) {
    require(offered.error().text().starts_with("ovato: checking for updates: "), "a check error without its prefix");
    return 0;
  }
  if (offered->has_value()) {
    const Feed& release = **offered;
    require(compareVersions(release.version, running) > 0, "an offer that is not newer");
    require(!release.package.url.empty() && !release.package.signature.empty(), "an offer without a package");
  }
  return 0;
}
