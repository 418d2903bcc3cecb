// Ordering of release versions as the update feed writes them: semantic
// versions with an optional leading "v", build metadata after "+" ignored,
// and a pre-release part after the first "-" that ranks below the release.
#pragma once

#include <compare>
#include <string_view>

namespace ombrel::updater {

std::strong_ordering compareVersions(std::string_view a, std::string_view b);

}  // namespace ombrel::updater
