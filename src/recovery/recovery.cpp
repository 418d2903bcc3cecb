/*
 * Stores, reads, removes and lists drafts, one file per key. Every operation on a single draft
 * gets its file name from path(), which refuses a bad key before the disk is touched. put() checks
 * the text, then replaces the file whole; get() decodes the file and checks the result again,
 * because the bytes on disk may have changed since. list() sends each suitably named file through
 * get(), so a draft is listed as readable exactly when get() accepts it. The store keeps no cache,
 * so each call sees the folder as it is then.
 */
#include "recovery/recovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include <fmt/format.h>

#include "common/atomic_file.h"
#include "common/data_file.h"
#include "common/fd.h"
#include "common/paths.h"
#include "document/document.h"
#include "document/utf8.h"
#include "recovery/draft_json.h"

namespace ombrel {
namespace {

constexpr std::string_view kSuffix = ".json";

bool acceptableText(std::string_view text) { return text.size() <= kMaxDocumentBytes && validUtf8(text); }

std::string now() {
  struct timespec when {};
  ::clock_gettime(CLOCK_REALTIME, &when);
  return utcTimestamp(when.tv_sec, when.tv_nsec);
}

// The names in the folder that are regular files (links and everything
// else are left out), or the error of reading the folder.
Result<std::vector<std::string>> regularFiles(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return failErrno();
  std::vector<std::string> names;
  // readdir returns null both at the end and on failure; only errno tells them apart, so it must
  // be zero before each call.
  errno = 0;
  // The stream is this call's own, and glibc's readdir is safe on streams
  // that no other thread shares.
  while (const dirent* entry = ::readdir(dir)) {  // NOLINT(concurrency-mt-unsafe)
    bool regular = entry->d_type == DT_REG;
    // Some file systems do not report the type in the entry, so it is asked for separately,
    // without following a link.
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st {};
      regular = ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    }
    if (regular) names.emplace_back(entry->d_name);
    // The calls in the loop body may have set errno, which would make a normal end look like a
    // read error.
    errno = 0;
  }
  // Saved first, since closedir may overwrite errno.
  const int error = errno;
  ::closedir(dir);
  if (error) return fail(Error::system(error));
  return names;
}

}  // namespace

void to_json(nlohmann::json& json, const RecoveryDraft& draft) {
  json = nlohmann::json{{"id", draft.id},
                        {"name", draft.name},
                        {"originalPath", draft.originalPath},
                        {"markdown", draft.markdown},
                        {"updatedAt", draft.updatedAt},
                        {"error", draft.error}};
}

bool validRecoveryKey(std::string_view key) {
  if (key.size() < 10 || key.size() > 80) return false;
  return std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

std::string utcTimestamp(int64_t seconds, long nanoseconds) {
  const time_t whole = time_t(seconds);
  struct tm utc {};
  ::gmtime_r(&whole, &utc);
  std::string text = fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", utc.tm_year + 1900, utc.tm_mon + 1,
                                 utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  if (nanoseconds > 0) {
    std::string fraction = fmt::format("{:09d}", nanoseconds);
    // The nine digits keep leading zeros: 5000000 ns gives "005000000", whose last non-zero digit
    // is at index 2, so erasing from 3 leaves "005". As the value is above zero, such a digit is
    // always found.
    fraction.erase(fraction.find_last_not_of('0') + 1);
    text += "." + fraction;
  }
  return text + "Z";
}

Result<std::string> RecoveryStore::path(std::string_view id) const {
  // The accepted characters include neither "/" nor ".", so a key cannot lead out of the folder.
  if (!validRecoveryKey(id)) return fail(kInvalidDraftKey);
  return folder_ + "/" + std::string(id) + std::string(kSuffix);
}

Status RecoveryStore::put(RecoveryDraft draft) const {
  const std::string file = TRY(path(draft.id));
  if (!acceptableText(draft.markdown)) return fail(kDraftTextRefused);
  TRY(makeFolders(folder_, 0700));
  draft.name = lastPathElement(draft.name);
  if (draft.name.size() > kMostDraftNameBytes) draft.name = "未命名.md";
  // Whatever time the caller put in the draft is overwritten.
  draft.updatedAt = now();
  AtomicFileOptions options;
  options.prefix = ".recovery-";
  options.mode = 0600;
  return atomicReplace(file, encodeDraft(draft), options);
}

Result<RecoveryDraft> RecoveryStore::get(std::string_view id) const {
  const std::string file = TRY(path(id));
  // Only the first bytes up to the limit are decoded: a longer file reads
  // as one cut short, unless its draft ended before the limit.
  const std::string bytes = TRY(readDataFile(file, kMostDraftFileBytes));
  RecoveryDraft draft = TRY(decodeDraft(bytes));
  // A file copied or renamed to another key still holds its old id and is refused here.
  if (draft.id != id || !acceptableText(draft.markdown)) return fail(kDraftIncomplete);
  return draft;
}

Status RecoveryStore::remove(std::string_view id) const {
  const std::string file = TRY(path(id));
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) return failErrno();
  return {};
}

Result<std::vector<RecoveryDraft>> RecoveryStore::list() const {
  auto names = regularFiles(folder_);
  // Until a first put() has created the folder there is nothing to list, which is not an error.
  if (!names && names.error().systemCode() == ENOENT) return std::vector<RecoveryDraft>{};
  if (!names) return fail(names.error());

  std::vector<RecoveryDraft> drafts;
  for (const std::string& name : *names) {
    if (!name.ends_with(kSuffix)) continue;
    const std::string key = name.substr(0, name.size() - kSuffix.size());
    if (!validRecoveryKey(key)) continue;
    if (auto draft = get(key)) {
      // get() needed the whole text for its checks; clearing it here keeps at most one draft's
      // text in memory during the listing.
      draft->markdown.clear();
      drafts.push_back(std::move(*draft));
    } else {
      drafts.push_back(RecoveryDraft{.id = key, .name = kUnreadableDraftName, .error = kUnreadableDraftError});
    }
  }
  // Unreadable entries have an empty time, which compares below any other string, so they come
  // last.
  std::stable_sort(drafts.begin(), drafts.end(),
                   [](const RecoveryDraft& a, const RecoveryDraft& b) { return a.updatedAt > b.updatedAt; });
  return drafts;
}

}  // namespace ombrel
