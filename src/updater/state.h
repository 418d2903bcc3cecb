// The updater's persisted state, "updater.json" in the per-user data
// folder: the automatic-checks switch, automatic downloads, the version the
// user skipped and the time of the last successful check. One line of
// JSON; members at their zero value are left out (the switch is written
// whenever the user set it, as its absence means "on").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "updater/clock.h"

namespace ombrel::updater {

inline constexpr const char* kStateFile = "updater.json";
// The file is a few dozen bytes; nothing longer than this is read, so a
// huge file in its place is refused instead of read.
inline constexpr size_t kStateReadLimit = size_t{64} * 1024;

struct UpdaterState {
  std::optional<bool> automaticChecks;  // none: never set, which means on
  bool automaticDownloads = false;
  std::string skippedVersion;
  std::optional<WallTime> lastCheck;

  bool checksOn() const { return automaticChecks.value_or(true); }
  bool operator==(const UpdaterState&) const = default;
};

// The state the text holds; the defaults when it is not such a document.
UpdaterState decodeState(std::string_view text);
std::string encodeState(const UpdaterState& state);

// Reads the file at `path`; the defaults when it is missing, unreadable,
// not a regular file, too long or does not decode.
UpdaterState readState(const std::string& path);
// Writes `path` + ".tmp" (permissions 0644), flushes it and renames it over
// `path`, creating the folder (0755) when missing. On failure the
// temporary file is removed and the old file stays.
bool writeState(const std::string& path, const UpdaterState& state);

// RFC 3339 with fractional seconds and the local offset
// ("2025-03-01T09:05:00.123+08:00"), as the state file stores times.
std::string formatStateTime(WallTime time);
// "2025-03-01 09:05" in local time, as the settings panel shows it.
std::string formatLocalMinute(WallTime time);

}  // namespace ombrel::updater
