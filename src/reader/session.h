// The document session: the current document and everything that changes
// it. Opening, loading (with the file watch, the asset token and the
// resource root), refreshing when the file changes, reloading, resetting,
// following relative links, saving, changing the resource root, the dirty
// state the page reports, the discard question, and closing.
//
// Owns: the document `doc_` (replaced whole, never changed in place; readers
// get the shared pointer), `folder_` and `token_` (what the asset scheme
// serves), `resourceRoot_`, `revision_`, `generation_`, the watch's cancel
// function `cancel_`, `closed_` and `dirty_`, and two locks:
// - `opMu_` serialises document operations (load, reload, refresh, reset,
//   the write phase of a save, resource-root changes, and the draft writes
//   that the Reader runs here through serialised()). It is held across file
//   input and output, so the UI thread never takes it.
// - `mu_`, a read/write lock, guards the fields above. It is held only to
//   read or replace them, never across file input or output or a dialog, so
//   the UI thread may take it.
// Order: `opMu_` before `mu_`; `mu_` before the drafts keeper's lock. No
// dialog is open while either lock is held.
//
// Borrows the shell, the window slot, the drafts keeper (the editing
// context's key follows the document) and the recent list (every load is
// recorded).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include "common/cancel.h"
#include "common/error.h"
#include "document/document.h"
#include "reader/drafts.h"
#include "reader/recent_list.h"
#include "reader/window_slot.h"
#include "shell/shell.h"

namespace ombrel {

using DocumentPtr = std::shared_ptr<const Document>;

class DocumentSession {
 public:
  DocumentSession(shell::Shell& shell, WindowSlot& window, DraftsKeeper& drafts, RecentList& recent)
      : shell_(shell), window_(window), drafts_(drafts), recent_(recent) {}

  DocumentPtr current();
  bool dirty();
  void setDirty(bool dirty);
  // Asks the discard question when the page reported unsaved edits; whether
  // to go ahead. Takes no lock while the question shows. While it shows, a
  // second request keeps the edits without asking: the question that shows
  // decides.
  bool confirmDiscard();

  Result<DocumentPtr> open(shell::Window* caller);
  // The discard question, then the load of `path`.
  Result<DocumentPtr> openPath(const std::string& path);
  Result<DocumentPtr> reload();
  Result<bool> reset();
  Result<DocumentPtr> openRelative(const std::string& link);
  // Writes the editor's text to the document's file, or to a file chosen in
  // the save dialog, and loads it again.
  Result<DocumentPtr> save(shell::Window* caller, const std::string& markdown, int64_t revision, bool saveAs);
  Result<DocumentPtr> chooseResourceRoot(shell::Window* caller);
  Result<DocumentPtr> resetResourceRoot();
  // Widens or narrows the resource root of the document at `documentPath`.
  Result<DocumentPtr> setResourceRoot(const std::string& directory, const std::string& documentPath);
  // Makes a stored draft the editing context: the discard question and a
  // reset first; none when the user keeps the unsaved edits.
  Result<std::optional<RecoveryDraft>> restoreDraft(const std::string& id);

  // Serves a request of the asset scheme from the current document's folder.
  shell::SchemeResponse serveAsset(const shell::SchemeRequest& request);

  // Runs `work` under the operation lock, so that it sees no document
  // operation half done; for the draft calls.
  template <typename Work>
  auto serialised(Work&& work) {
    std::lock_guard op(opMu_);
    return work();
  }

  // Marks the session closed and ends the file watch; harmless twice. On the
  // UI thread: takes only `mu_`.
  void close();
  // The page ended with its process: a new editing context for the same
  // document, unedited. On the UI thread: takes only `mu_`.
  void pageLost();

 private:
  struct Refreshed {
    DocumentPtr document;
    bool readFailed = false;
  };
  bool isClosed();
  // Loads `path` as the new document; the caller holds opMu_.
  Result<DocumentPtr> loadPath(const std::string& path, bool replaceDraft);
  // Installs `doc`, read once already, as the new document: starts its
  // watch, reads it a second time with `reread`, gives it a token, a
  // recovery key, a resource root and the next revision, and publishes it.
  // The caller holds opMu_.
  Result<DocumentPtr> loadDocument(Document doc, Status (*reread)(Document&), bool replaceDraft);
  // Re-reads the current document's file; the caller holds opMu_.
  Refreshed refresh();
  // Installs `document` under the next revision; the caller holds opMu_.
  DocumentPtr installNext(Document document);
  void publish(const Document& document);
  // The watch task of one load.
  void watch(const std::shared_ptr<Cancellation>& cancel, std::unique_ptr<shell::Watcher> watcher, int64_t generation);

  shell::Shell& shell_;
  WindowSlot& window_;
  DraftsKeeper& drafts_;
  RecentList& recent_;

  std::mutex opMu_;
  std::shared_mutex mu_;
  DocumentPtr doc_;
  std::string folder_;
  std::string token_;
  std::string resourceRoot_;
  int64_t revision_ = 0;
  int64_t generation_ = 0;
  std::function<void()> cancel_;
  bool closed_ = false;
  bool dirty_ = false;
  // The discard question is showing; set and cleared by confirmDiscard()
  // alone, without a lock, since none may be held while it shows.
  std::atomic<bool> asking_ = false;
};

}  // namespace ombrel
