// Reading of RFC 3339 timestamps ("2025-03-01T09:05:00.5+08:00"), as the
// update feed dates its releases.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace ombrel::updater {

using Timestamp = std::chrono::sys_time<std::chrono::nanoseconds>;

// The instant `text` names, or nothing when it is not a complete, valid
// RFC 3339 date-time (fields in range, a "Z" or numeric offset) or names an
// instant outside the years a timestamp holds (1678 to 2262).
std::optional<Timestamp> parseRfc3339(std::string_view text);

}  // namespace ombrel::updater
