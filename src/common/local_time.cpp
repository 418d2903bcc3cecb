/*
 * Formats epoch seconds as local time, with the offset taken from the same conversion so that it
 * fits that very moment.
 */
#include "common/local_time.h"

#include <ctime>

#include <fmt/format.h>

namespace ombrel {

std::string localTimestamp(int64_t seconds) {
  const time_t whole = static_cast<time_t>(seconds);
  struct tm local {};
  if (!::localtime_r(&whole, &local)) return {};
  std::string text = fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", local.tm_year + 1900, local.tm_mon + 1,
                                 local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  const long offset = local.tm_gmtoff;
  if (offset == 0) return text + "Z";
  // The sign is split off before dividing: -12600 gives magnitude 12600, 3 hours and 210 % 60 = 30
  // minutes, so "-03:30".
  const long magnitude = offset < 0 ? -offset : offset;
  return text + fmt::format("{}{:02d}:{:02d}", offset < 0 ? '-' : '+', magnitude / 3600, magnitude / 60 % 60);
}

}  // namespace ombrel
