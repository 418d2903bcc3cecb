#include "updater/schedule.h"

#include <algorithm>

namespace ombrel::updater {

std::chrono::nanoseconds nextCheckDelay(WallTime now, std::optional<WallTime> lastCheck, std::optional<WallTime> failed,
                                        std::chrono::nanoseconds interval) {
  using std::chrono::nanoseconds;
  if (interval < nanoseconds(1)) interval = kDefaultInterval;
  // Never checked: the base lies far in the past, so the check is due now.
  WallTime base = lastCheck ? std::min(*lastCheck, now) : WallTime{};
  auto next = std::chrono::time_point_cast<nanoseconds>(base) + interval;
  if (failed)
    next = std::max(next, std::chrono::time_point_cast<nanoseconds>(*failed) + std::min(interval, kRetryAfterFailure));
  return std::max(next - std::chrono::time_point_cast<nanoseconds>(now), kFirstDelay);
}

}  // namespace ombrel::updater
