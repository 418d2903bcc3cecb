/*
 * Keeps the updater's state in a JSON file and formats times. Reading limits the size and then
 * decodes either the whole document or nothing but defaults. Writing encodes the state into a
 * temporary file and renames that over the old one. Times are written by formatStateTime() and
 * read back by parseRfc3339(), so a change to the format must suit both.
 */
#include "updater/state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <ctime>
#include <nlohmann/json.hpp>

#include "common/data_file.h"
#include "common/fd.h"
#include "common/paths.h"
#include "updater/rfc3339.h"

namespace ombrel::updater {
namespace {

using Json = nlohmann::json;

std::tm localParts(WallTime time, long& offsetSeconds) {
  // Rounds towards the past, also before 1970: half a second before the epoch is second -1 plus a
  // fraction of .5, which matches the fraction formatStateTime() computes.
  std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(time));
  std::tm parts{};
  ::localtime_r(&seconds, &parts);
  offsetSeconds = parts.tm_gmtoff;
  return parts;
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // A signal may interrupt the write before any byte is taken, which is no failure.
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes count as failure, or the loop could turn forever.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

UpdaterState decodeState(std::string_view text) {
  Json root = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  // Text that does not parse yields a discarded value, which is no object either, so this covers
  // both cases.
  if (!root.is_object()) return {};
  UpdaterState state;
  // A member of the wrong type makes the whole document unreadable, as a
  // half-understood state would be worse than the defaults.
  for (auto it = root.begin(); it != root.end(); ++it) {
    const Json& value = it.value();
    // Null counts as absent. Unknown members are passed over, and the next write drops them.
    if (value.is_null()) continue;
    if (it.key() == "automaticChecks") {
      if (!value.is_boolean()) return {};
      state.automaticChecks = value.get<bool>();
    } else if (it.key() == "automaticDownloads") {
      if (!value.is_boolean()) return {};
      state.automaticDownloads = value.get<bool>();
    } else if (it.key() == "skippedVersion") {
      if (!value.is_string()) return {};
      state.skippedVersion = value.get<std::string>();
    } else if (it.key() == "lastCheck") {
      if (!value.is_string()) return {};
      auto time = parseRfc3339(value.get<std::string>());
      if (!time) return {};
      state.lastCheck = std::chrono::time_point_cast<WallTime::duration>(*time);
    }
  }
  return state;
}

std::string encodeState(const UpdaterState& state) {
  Json root = Json::object();
  if (state.automaticChecks) root["automaticChecks"] = *state.automaticChecks;
  if (state.automaticDownloads) root["automaticDownloads"] = true;
  if (!state.skippedVersion.empty()) root["skippedVersion"] = state.skippedVersion;
  if (state.lastCheck) root["lastCheck"] = formatStateTime(*state.lastCheck);
  return root.dump();
}

UpdaterState readState(const std::string& path) {
  bool truncated = false;
  auto text = readDataFile(path, kStateReadLimit, &truncated);
  if (!text || truncated) return {};
  return decodeState(*text);
}

bool writeState(const std::string& path, const UpdaterState& state) {
  if (!makeFolders(folderAsWritten(path), 0755)) return false;
  // Being in the same folder keeps the rename within one file system, where it replaces the old
  // file in one step.
  const std::string temporary = path + ".tmp";
  std::string bytes = encodeState(state);
  // A leftover temporary file is emptied and reused, but a symbolic link in its place makes the
  // open fail.
  UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!fd) return false;
  // The mode given to open is cut by the umask and has no effect on an existing file, so it is set
  // again here. The flush comes before the rename so that the final name does not come to stand
  // for data still unwritten after a crash.
  bool ok = ::fchmod(fd.get(), 0644) == 0 && writeAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
  // The close comes first in the condition so that it runs even after a failure. Its own error
  // counts too.
  ok = ::close(fd.release()) == 0 && ok;
  if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

std::string formatStateTime(WallTime time) {
  using namespace std::chrono;
  long offset = 0;
  std::tm parts = localParts(time, offset);
  auto nanos = duration_cast<nanoseconds>(time - floor<seconds>(time)).count();
  std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", parts.tm_year + 1900, parts.tm_mon + 1,
                                 parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  if (nanos > 0) {
    // Padding to nine digits keeps leading zeros: 5 milliseconds become "005000000" and then
    // ".005".
    std::string fraction = fmt::format("{:09}", nanos);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    text += "." + fraction;
  }
  if (offset == 0) return text + "Z";
  char sign = offset < 0 ? '-' : '+';
  // The sign is split off so that the divisions work on a positive number: 19800 seconds give 5
  // hours and 330 % 60 = 30 minutes, "+05:30".
  long magnitude = offset < 0 ? -offset : offset;
  return text + fmt::format("{}{:02}:{:02}", sign, magnitude / 3600, magnitude / 60 % 60);
}

std::string formatLocalMinute(WallTime time) {
  long offset = 0;
  std::tm parts = localParts(time, offset);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                     parts.tm_hour, parts.tm_min);
}

}  // namespace ombrel::updater
