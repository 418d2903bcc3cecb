// The recent-documents store: the last twelve documents loaded, most recent
// first, in "recent.json" of the per-user data folder. Each whole
// read-modify-write of the file happens under the store's lock; the file is
// always replaced atomically, so a failure leaves the old list in place.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/error.h"

namespace ombrel {

// One entry, also the record the page receives.
struct RecentDocument {
  std::string path;      // as the load produced it; the entry's identity
  std::string name;      // last element of the path
  std::string openedAt;  // local time to the second, RFC 3339 with the offset or Z
  bool missing = false;  // filled in for the page; stored as false
};

void to_json(nlohmann::json& json, const RecentDocument& entry);

inline constexpr size_t kMostRecentDocuments = 12;
// recent.json is read only up to this size; a larger file is refused with
// EFBIG instead of being loaded whole.
inline constexpr size_t kMostRecentFileBytes = size_t{16} * 1024 * 1024;

class RecentStore {
 public:
  explicit RecentStore(std::string path) : path_(std::move(path)) {}
  RecentStore(const RecentStore&) = delete;
  RecentStore& operator=(const RecentStore&) = delete;

  const std::string& path() const { return path_; }

  // The stored list, at most twelve entries; a missing file is an empty
  // list. No lock is taken.
  Result<std::vector<RecentDocument>> read() const;
  // Replaces the file with `entries`, creating its folder (0700) if needed.
  // No lock is taken.
  Status write(const std::vector<RecentDocument>& entries) const;

  // Puts `documentPath` first with the time now, dropping its earlier entry
  // and anything past the twelfth. A list that cannot be read is not written.
  Status add(const std::string& documentPath);
  // The list with `missing` set for paths that are gone or not regular files.
  Result<std::vector<RecentDocument>> list();
  // Removes the entry of `documentPath`; an empty path empties the list
  // without reading the old file.
  Status remove(const std::string& documentPath);

 private:
  std::mutex mu_;
  std::string path_;
};

}  // namespace ombrel
