// The recovery-draft store: unsaved editor text mirrored into one small
// JSON file per editing context, named by that context's recovery key, in
// the folder "recovery" of the per-user data folder. The store is nothing
// but the path of that folder; it checks every key against the key pattern
// before any file is touched, writes each draft by one atomic replacement,
// reads drafts back within a fixed byte limit and lists them newest first,
// with damaged files listed as unreadable rather than failing the list.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/error.h"

namespace ombrel {

// One draft, also the record the page receives.
struct RecoveryDraft {
  std::string id;            // the recovery key, also the file's stem
  std::string name;          // the document's display name
  std::string originalPath;  // the document open when the draft was written; empty for none
  std::string markdown;      // the unsaved text; empty in listings
  std::string updatedAt;     // UTC, RFC 3339 with nanoseconds, trailing zeros dropped
  std::string error;         // empty when stored; in listings, why the draft cannot be used
};

// The six keys, in the order of the record.
void to_json(nlohmann::json& json, const RecoveryDraft& draft);

// Bytes read from one draft file at most: six times the largest text
// (every character escaped) plus room for the other fields.
inline constexpr size_t kMostDraftFileBytes = 50'335'744;
// A stored name is at most this long; a longer one is replaced.
inline constexpr size_t kMostDraftNameBytes = 255;

inline constexpr const char* kInvalidDraftKey = "无效的草稿编号";
inline constexpr const char* kDraftTextRefused = "恢复副本必须是 8 MB 以内的 UTF-8 文本";
inline constexpr const char* kDraftIncomplete = "恢复副本不完整";
inline constexpr const char* kUnreadableDraftName = "无法读取的草稿";
inline constexpr const char* kUnreadableDraftError = "恢复副本损坏，原文件不受影响";

// Whether `key` is 10 to 80 letters, digits, "_" or "-".
bool validRecoveryKey(std::string_view key);

// `when` (seconds and nanoseconds since the epoch) as UTC in RFC 3339 with
// the fraction of a second to nanoseconds, trailing zeros and a bare point
// dropped: "2024-06-11T08:30:05.12Z".
std::string utcTimestamp(int64_t seconds, long nanoseconds);

class RecoveryStore {
 public:
  explicit RecoveryStore(std::string folder) : folder_(std::move(folder)) {}

  const std::string& folder() const { return folder_; }
  // The draft file of `id`, or "无效的草稿编号".
  Result<std::string> path(std::string_view id) const;
  // Stores `draft` under its id, stamped with the time of writing; the name
  // is reduced to its last path element. A failure leaves the previous
  // version in place.
  Status put(RecoveryDraft draft) const;
  Result<RecoveryDraft> get(std::string_view id) const;
  // Deletes the draft of `id`; one that does not exist counts as deleted.
  Status remove(std::string_view id) const;
  // Every draft, newest first, without its text; damaged ones are listed as unreadable.
  Result<std::vector<RecoveryDraft>> list() const;

 private:
  std::string folder_;
};

}  // namespace ombrel
