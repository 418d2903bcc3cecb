// Times as the page shows and the stores keep them: a moment in the local
// time zone, to the second, in the form of RFC 3339.
#pragma once

#include <cstdint>
#include <string>

namespace ombrel {

// `seconds` since the epoch in the local time zone, "2025-03-01T17:05:00"
// followed by the numeric offset ("+08:00") or "Z" where local time is UTC;
// empty when the system cannot convert the time.
std::string localTimestamp(int64_t seconds);

}  // namespace ombrel
