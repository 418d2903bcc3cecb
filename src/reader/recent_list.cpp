/*
 * Routes list operations through store(), which creates the store lazily; its failure goes back to
 * the caller, except in record().
 */
#include "reader/recent_list.h"

#include <fmt/format.h>

#include "common/log.h"

namespace ombrel {

Result<RecentStore*> RecentList::store() {
  std::call_once(once_, [this] {
    // A missing folder still ends the lambda normally, so call_once counts it as done and never
    // retries.
    if (auto folder = shell_.dataFolder()) store_ = std::make_unique<RecentStore>(*folder + "/recent.json");
    else error_ = folder.error();
  });
  if (!store_) return fail(error_);
  return store_.get();
}

void RecentList::record(const std::string& path) {
  // Runs first, so a store failure cannot skip it.
  shell_.addRecent(path);
  auto found = store();
  if (!found) return;
  if (auto added = (*found)->add(path); !added) logLine(fmt::format("recent documents: {}", added.error().text()));
}

Result<std::vector<RecentDocument>> RecentList::list() { return TRY(store())->list(); }

Result<bool> RecentList::listed(const std::string& path) {
  for (const RecentDocument& entry : TRY(list()))
    if (entry.path == path) return true;
  return false;
}

Status RecentList::remove(const std::string& path) { return TRY(store())->remove(path); }

Status RecentList::clear() {
  // A failure here returns early, leaving the system's list untouched.
  TRY(remove(""));
  return shell_.clearRecent();
}

}  // namespace ombrel
