// The Reader's recent documents: the store created once per run, the page
// calls that list, open, remove and clear entries, and the recording of
// every loaded document.
#include <fmt/format.h>

#include "common/log.h"
#include "contract/error_kinds.h"
#include "reader/reader.h"

namespace ombrel {
namespace {

constexpr const char* kNotListed = "此文件已不在最近文档中，请重新选择文件";

}  // namespace

Result<RecentStore*> Reader::historyStore() {
  std::call_once(historyOnce_, [this] {
    if (auto folder = shell_.dataFolder())
      history_ = std::make_unique<RecentStore>(*folder + "/recent.json");
    else
      historyErr_ = folder.error();
  });
  if (!history_) return fail(historyErr_);
  return history_.get();
}

void Reader::recordRecent(const std::string& path) {
  shell_.addRecent(path);
  auto store = historyStore();
  if (!store) return;
  if (auto added = (*store)->add(path); !added) logLine(fmt::format("recent documents: {}", added.error().text()));
}

Result<std::vector<RecentDocument>> Reader::Recent() { return TRY(historyStore())->list(); }

Result<DocumentPtr> Reader::OpenRecent(const std::string& path) {
  std::vector<RecentDocument> entries = TRY(Recent());
  for (const RecentDocument& entry : entries)
    if (entry.path == path) return openPath(path);
  return fail(kinds::kRefused, kNotListed);
}

Status Reader::RemoveRecent(const std::string& path) { return TRY(historyStore())->remove(path); }

Status Reader::ClearRecent() {
  TRY(RemoveRecent(""));
  return shell_.clearRecent();
}

}  // namespace ombrel
