// The document session's state: reading it, the dirty flag, closing, a lost
// page, the asset scheme's folder and token, and restoring a draft as the
// editing context.
#include "reader/session.h"

#include "assets/serve.h"

namespace ombrel {

DocumentPtr DocumentSession::current() {
  std::shared_lock lock(mu_);
  return doc_;
}

bool DocumentSession::dirty() {
  std::shared_lock lock(mu_);
  return dirty_;
}

bool DocumentSession::isClosed() {
  std::shared_lock lock(mu_);
  return closed_;
}

void DocumentSession::close() {
  std::function<void()> cancel;
  {
    std::unique_lock lock(mu_);
    closed_ = true;
    dirty_ = false;
    cancel = std::move(cancel_);
    cancel_ = nullptr;
  }
  if (cancel) cancel();
}

void DocumentSession::pageLost() {
  // The page's unsaved text is gone with it, except in the draft it
  // mirrored. The reloaded page starts a new editing context with the same
  // document, unedited, so that reporting it clean cannot delete that draft,
  // which stays for the list of drafts left behind. The key and the
  // document change together, under `mu_`, so that no load comes between.
  {
    std::unique_lock lock(mu_);
    if (closed_) return;
    std::string key = drafts_.renewKey();
    if (!key.empty() && doc_) {
      Document document = *doc_;
      document.recoveryKey = key;
      doc_ = std::make_shared<const Document>(std::move(document));
    }
    dirty_ = false;
  }
  if (shell::Window* win = window_.get()) win->setEdited(false);
}

shell::SchemeResponse DocumentSession::serveAsset(const shell::SchemeRequest& request) {
  std::string folder, token;
  {
    std::shared_lock lock(mu_);
    folder = folder_;
    token = token_;
  }
  return serveAssetRequest(request, folder, token);
}

Result<std::optional<RecoveryDraft>> DocumentSession::restoreDraft(const std::string& id) {
  RecoveryDraft draft = TRY(drafts_.read(id));
  // A fresh editing context, exactly as a new document starts: the discard
  // question, the current draft deleted, a new key.
  if (!TRY(reset())) return std::optional<RecoveryDraft>();
  std::lock_guard op(opMu_);
  TRY(drafts_.adopt(draft));
  return std::optional<RecoveryDraft>(std::move(draft));
}

}  // namespace ombrel
