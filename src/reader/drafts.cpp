#include "reader/drafts.h"

#include "common/random.h"
#include "contract/error_kinds.h"

namespace ombrel {
namespace {

constexpr const char* kCurrentDraft = "当前编辑的恢复副本不能删除，请先保存或离开文档";
constexpr const char* kDropFailed = "旧恢复副本未能清理：%w";

}  // namespace

Result<RecoveryStore> DraftsKeeper::store() {
  std::string folder = TRY(shell_.dataFolder());
  return RecoveryStore(folder + "/recovery");
}

std::string DraftsKeeper::key() {
  std::lock_guard lock(mu_);
  return key_;
}

void DraftsKeeper::setKey(std::string key) {
  std::lock_guard lock(mu_);
  key_ = std::move(key);
}

std::string DraftsKeeper::renewKey() {
  std::lock_guard lock(mu_);
  if (!key_.empty()) key_ = randomToken();
  return key_;
}

void DraftsKeeper::stop() {
  std::lock_guard lock(mu_);
  stopped_ = true;
}

void DraftsKeeper::drop(const std::string& key) {
  if (key.empty()) return;
  Status removed = [&]() -> Status { return TRY(store()).remove(key); }();
  if (!removed) window_.notice(Error::wrap(kDropFailed, removed.error()));
}

void DraftsKeeper::dropActive() { drop(this->key()); }

void DraftsKeeper::discardActive() {
  std::string key;
  {
    std::lock_guard lock(mu_);
    key = std::exchange(key_, std::string());
  }
  drop(key);
}

Status DraftsKeeper::sync(const std::string& key, const std::string& name, const std::string& markdown, bool keep,
                          const std::string& originalPath) {
  // A page that still holds an old key, or one that syncs while the
  // program is closing, writes and deletes nothing.
  auto current = [&] {
    std::lock_guard lock(mu_);
    return !key.empty() && key == key_ && !stopped_;
  };
  if (!current()) return {};
  RecoveryStore drafts = TRY(store());
  if (!keep) return drafts.remove(key);
  TRY(drafts.put(RecoveryDraft{.id = key, .name = name, .originalPath = originalPath, .markdown = markdown}));
  // Closing or quitting may have discarded the key while the draft was
  // being written, without waiting for the write; what was written goes.
  if (!current()) return drafts.remove(key);
  return {};
}

Result<std::vector<RecoveryDraft>> DraftsKeeper::list() { return TRY(store()).list(); }

Status DraftsKeeper::remove(const std::string& id) {
  if (!id.empty() && id == key()) return fail(kinds::kRefused, kCurrentDraft);
  return TRY(store()).remove(id);
}

Result<RecoveryDraft> DraftsKeeper::read(const std::string& id) { return TRY(store()).get(id); }

Status DraftsKeeper::adopt(const RecoveryDraft& draft) {
  TRY(TRY(store()).put(draft));
  setKey(draft.id);
  return {};
}

}  // namespace ombrel
