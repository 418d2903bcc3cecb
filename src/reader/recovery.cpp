// The Reader's recovery drafts: the page's syncs of unsaved text for the
// current editing context, the listing, deleting and restoring of drafts
// left by earlier runs, dropping the current draft whenever a document
// operation changes the editing context, and keeping it when the page is lost.
#include "common/random.h"
#include "contract/error_kinds.h"
#include "reader/reader.h"

namespace ombrel {
namespace {

constexpr const char* kCurrentDraft = "当前编辑的恢复副本不能删除，请先保存或离开文档";
constexpr const char* kDropFailed = "旧恢复副本未能清理：%w";

}  // namespace

Result<RecoveryStore> Reader::recoveryStore() {
  std::string folder = TRY(shell_.dataFolder());
  return RecoveryStore(folder + "/recovery");
}

void Reader::dropRecovery() {
  std::string key;
  {
    std::shared_lock lock(mu_);
    key = recoveryKey_;
  }
  if (key.empty()) return;
  Status removed = [&]() -> Status { return TRY(recoveryStore()).remove(key); }();
  if (!removed) showError(Error::wrap(kDropFailed, removed.error()));
}

void Reader::pageLost() {
  // The page's unsaved text is gone with it, except in the draft it
  // mirrored. The reloaded page starts a new editing context with the same
  // document, unedited, so that reporting it clean cannot delete that draft,
  // which stays for the list of drafts left behind.
  {
    std::unique_lock lock(mu_);
    if (closed_) return;
    if (!recoveryKey_.empty()) {
      recoveryKey_ = randomToken();
      if (doc_) {
        Document document = *doc_;
        document.recoveryKey = recoveryKey_;
        doc_ = std::make_shared<const Document>(std::move(document));
      }
    }
    dirty_ = false;
  }
  if (shell::Window* win = window()) win->setEdited(false);
}

void Reader::discardActiveRecovery() {
  std::lock_guard op(opMu_);
  dropRecovery();
  std::unique_lock lock(mu_);
  recoveryKey_.clear();
}

Status Reader::SyncRecovery(const std::string& key, const std::string& name, const std::string& markdown, bool keep) {
  std::lock_guard op(opMu_);
  std::string originalPath;
  {
    std::shared_lock lock(mu_);
    // A page that still holds an old key, or one that syncs while the
    // program is closing, writes and deletes nothing.
    if (key.empty() || key != recoveryKey_ || closed_ || quitting_) return {};
    if (doc_) originalPath = doc_->path;
  }
  RecoveryStore store = TRY(recoveryStore());
  if (!keep) return store.remove(key);
  return store.put(RecoveryDraft{.id = key, .name = name, .originalPath = originalPath, .markdown = markdown});
}

Result<std::vector<RecoveryDraft>> Reader::RecoveryDrafts() {
  std::lock_guard op(opMu_);
  return TRY(recoveryStore()).list();
}

Status Reader::DeleteRecovery(const std::string& id) {
  std::lock_guard op(opMu_);
  {
    std::shared_lock lock(mu_);
    if (!id.empty() && id == recoveryKey_) return fail(kinds::kRefused, kCurrentDraft);
  }
  return TRY(recoveryStore()).remove(id);
}

Result<std::optional<RecoveryDraft>> Reader::RestoreRecovery(const std::string& id) {
  RecoveryStore store = TRY(recoveryStore());
  RecoveryDraft draft = TRY(store.get(id));
  // A fresh editing context, exactly as a new document starts: the discard
  // question, the current draft deleted, a new key.
  if (!TRY(Reset())) return std::optional<RecoveryDraft>();

  std::lock_guard op(opMu_);
  TRY(store.put(draft));
  {
    std::unique_lock lock(mu_);
    recoveryKey_ = id;
  }
  return std::optional<RecoveryDraft>(std::move(draft));
}

}  // namespace ombrel
