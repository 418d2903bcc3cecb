#include "history/recent.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include <fmt/format.h>

#include "common/atomic_file.h"
#include "common/data_file.h"
#include "history/recent_json.h"

namespace ombrel {
namespace {

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string localTimestamp(int64_t seconds) {
  const time_t whole = time_t(seconds);
  struct tm local {};
  ::localtime_r(&whole, &local);
  std::string text = fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", local.tm_year + 1900, local.tm_mon + 1,
                                 local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  const long offset = local.tm_gmtoff;
  if (offset == 0) return text + "Z";
  const long magnitude = offset < 0 ? -offset : offset;
  return text + fmt::format("{}{:02d}:{:02d}", offset < 0 ? '-' : '+', magnitude / 3600, magnitude / 60 % 60);
}

Result<std::vector<RecentDocument>> RecentStore::read() const {
  bool truncated = false;
  auto bytes = readDataFile(path_, kMostRecentFileBytes, &truncated);
  if (!bytes && bytes.error().systemCode() == ENOENT) return std::vector<RecentDocument>{};
  if (!bytes) return fail(bytes.error());
  if (truncated) return fail(Error::system(EFBIG));
  auto entries = TRY(decodeRecent(*bytes, kMostRecentDocuments));
  // Whether a file is missing is decided afresh for every listing.
  for (RecentDocument& entry : entries) entry.missing = false;
  return entries;
}

Status RecentStore::write(const std::vector<RecentDocument>& entries) const {
  TRY(makeFolders(folderOf(path_), 0700));
  AtomicFileOptions options;
  options.prefix = ".recent-";
  options.mode = 0600;
  return atomicReplace(path_, encodeRecent(entries), options);
}

Status RecentStore::add(const std::string& documentPath) {
  std::lock_guard lock(mu_);
  std::vector<RecentDocument> old = TRY(read());
  std::vector<RecentDocument> entries;
  entries.push_back({documentPath, lastPathElement(documentPath), localTimestamp(::time(nullptr)), false});
  for (RecentDocument& entry : old) {
    if (entries.size() == kMostRecentDocuments) break;
    if (entry.path != documentPath) entries.push_back(std::move(entry));
  }
  return write(entries);
}

Result<std::vector<RecentDocument>> RecentStore::list() {
  std::lock_guard lock(mu_);
  std::vector<RecentDocument> entries = TRY(read());
  for (RecentDocument& entry : entries) {
    struct stat st {};
    entry.missing = ::stat(entry.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode);
  }
  return entries;
}

Status RecentStore::remove(const std::string& documentPath) {
  std::lock_guard lock(mu_);
  if (documentPath.empty()) return write({});
  std::vector<RecentDocument> entries = TRY(read());
  std::erase_if(entries, [&](const RecentDocument& entry) { return entry.path == documentPath; });
  return write(entries);
}

}  // namespace ombrel
