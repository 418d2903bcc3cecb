// When the next automatic check is due: a day after the last successful
// one (from now if the clock was set back before it), never sooner than
// 10 seconds from now, and after a failed check not before an hour has
// passed since the failure.
#pragma once

#include <chrono>
#include <optional>

#include "updater/clock.h"

namespace ombrel::updater {

inline constexpr std::chrono::nanoseconds kDefaultInterval = std::chrono::hours(24);
inline constexpr std::chrono::nanoseconds kFirstDelay = std::chrono::seconds(10);
inline constexpr std::chrono::nanoseconds kRetryAfterFailure = std::chrono::hours(1);

// The delay from `now` to the next automatic check. An `interval` below one
// nanosecond means a day.
std::chrono::nanoseconds nextCheckDelay(WallTime now, std::optional<WallTime> lastCheck, std::optional<WallTime> failed,
                                        std::chrono::nanoseconds interval);

}  // namespace ombrel::updater
