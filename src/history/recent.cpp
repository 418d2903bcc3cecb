/*
 * The public operations take the mutex and then call read and write, which do no locking
 * themselves. The mutex is not recursive, so add, list and remove must not call one another. When
 * the old file can't be read or decoded, add and the removal of one path stop before writing;
 * emptying the list still works then.
 */
#include "history/recent.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "common/atomic_file.h"
#include "common/data_file.h"
#include "common/local_time.h"
#include "common/paths.h"
#include "history/recent_json.h"

namespace ombrel {

Result<std::vector<RecentDocument>> RecentStore::read() const {
  bool truncated = false;
  auto bytes = readDataFile(path_, kMostRecentFileBytes, &truncated);
  if (!bytes && bytes.error().systemCode() == ENOENT) return std::vector<RecentDocument>{};
  if (!bytes) return fail(bytes.error());
  // Checked before decoding, so an oversized file is reported by its size and not as broken JSON.
  if (truncated) return fail(Error::system(EFBIG));
  auto entries = TRY(decodeRecent(*bytes, kMostRecentDocuments));
  // Whether a file is missing is decided afresh for every listing.
  for (RecentDocument& entry : entries) entry.missing = false;
  return entries;
}

Status RecentStore::write(const std::vector<RecentDocument>& entries) const {
  TRY(makeFolders(folderAsWritten(path_), 0700));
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
    // The new entry already holds one place. With twelve stored, reopening the fifth keeps the
    // other eleven, while a new path pushes out the oldest.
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
    // stat follows symbolic links, so a link to a regular file counts as present; a path that
    // fails for lack of permission counts as missing.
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
