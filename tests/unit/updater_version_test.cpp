// Version ordering of the update feed against the running build.
#include <gtest/gtest.h>

#include "updater/version.h"

namespace ombrel::updater {
namespace {

struct Case {
  const char* a;
  const char* b;
  std::strong_ordering want;
};

const std::strong_ordering kLess = std::strong_ordering::less;
const std::strong_ordering kEqual = std::strong_ordering::equal;
const std::strong_ordering kGreater = std::strong_ordering::greater;

std::string name(std::strong_ordering o) { return o < 0 ? "less" : o > 0 ? "greater" : "equal"; }

TEST(UpdaterVersion, ComparesLikeReleaseVersions) {
  const Case cases[] = {
      {"1.0.0", "1.0.0", kEqual},
      {"0.9.9", "1.0.0", kLess},
      {"v1.0.1", "1.0.0", kGreater},
      {"1.0.0", "1.0.0-rc.1", kGreater},
      {"1.0.0-rc.2", "1.0.0-rc.1", kGreater},
      {"1.10.0", "1.9.0", kGreater},
      {"1.0.0+build.5", "1.0.0", kEqual},
      {"1.0.0-rc.1+build.5", "1.0.0-rc.1+build.9", kEqual},
      // An absent field is less than a present one.
      {"1.0", "1.0.0", kLess},
      {"1", "1.0", kLess},
      // Numbers compare as numbers, also beyond 64 bits and with leading zeros.
      {"1.02.0", "1.2.0", kEqual},
      {"1.99999999999999999999999.0", "1.100000000000000000000000.0", kLess},
      // A numeric field is less than a non-numeric one; two texts compare bytewise.
      {"1.0.0-rc.1", "1.0.0-rc.beta", kLess},
      {"1.0.0-alpha", "1.0.0-beta", kLess},
      {"1.0.0-Beta", "1.0.0-beta", kLess},
      {"1.0.0-alpha", "1.0.0-alpha.1", kLess},
      {"1.x.0", "1.9.0", kGreater},
      // Only one lower-case "v" is dropped, and only there.
      {"vv1.0.0", "1.0.0", kGreater},
      {"V1.0.0", "1.0.0", kGreater},
      // The pre-release starts at the first "-"; later ones belong to its
      // fields, which then compare as texts.
      {"1.0.0-rc-2", "1.0.0-rc-10", kGreater},
      {"1.0.0-rc.2", "1.0.0-rc.10", kLess},
      // An empty pre-release part is no pre-release part.
      {"1.0.0-", "1.0.0", kEqual},
      {"", "0", kLess},
      {"", "", kEqual},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(name(compareVersions(c.a, c.b)), name(c.want)) << c.a << " vs " << c.b;
    // The order is antisymmetric.
    EXPECT_EQ(name(compareVersions(c.b, c.a)), name(0 <=> c.want)) << c.b << " vs " << c.a;
  }
}

}  // namespace
}  // namespace ombrel::updater
