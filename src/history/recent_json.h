// The JSON of "recent.json": a compact array of entries with their four
// keys in order, and a decoder that reads the array without building a
// tree, keeping the first entries only and skipping unknown keys whatever
// they hold.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "history/recent.h"

namespace ombrel {

std::string encodeRecent(const std::vector<RecentDocument>& entries);

// The first `keep` entries of the array in `bytes` (null is an empty list;
// a null element an empty entry). Every element is still checked; the
// decoder's error text is returned for anything that is not such an array.
Result<std::vector<RecentDocument>> decodeRecent(std::string_view bytes, size_t keep);

}  // namespace ombrel
