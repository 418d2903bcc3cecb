// The Reader: the one application object. It owns the current document,
// the window handle, the file-watch cancel function and every operation
// the page can call; it routes the operating system's open requests, file
// drops, page title changes and navigations. It borrows the shell.
//
// Locks: `opMu_` serialises document operations; `mu_` guards the state
// below it. Order: `opMu_` before `mu_`, and no dialog is ever open while
// either is held.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "common/cancel.h"
#include "common/error.h"
#include "contract/page_calls.h"
#include "document/document.h"
#include "history/recent.h"
#include "recovery/recovery.h"
#include "shell/shell.h"

namespace ombrel {

using DocumentPtr = std::shared_ptr<const Document>;

// Answers every page call declared in the page contract (src/contract/page.json).
class Reader final : public contract::PageCalls {
 public:
  explicit Reader(shell::Shell& shell);
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // --- Start-up ---
  // Binds the page calls of the contract, each answered by the method of its name.
  void bindPageCalls();
  // The ready callback: creates the window and wires its listeners.
  void ready();
  // An open-file request of the operating system: opened once the window exists.
  void openFileRequest(const std::string& path);
  // Marks the Reader closed and ends the file watch; harmless twice.
  void close();
  // Sends the error's text as a "notice"; an empty error sends nothing.
  void showError(const Error& error);

  // --- Page calls ---
  DocumentPtr Current() override;
  // The key of the current editing context's recovery draft.
  std::string RecoveryKey() override;
  Result<DocumentPtr> Open(shell::Window* caller) override;
  Result<DocumentPtr> Reload() override;
  Result<bool> Reset() override;
  void SetDirty(bool dirty) override;
  Result<DocumentPtr> OpenRelative(const std::string& link) override;
  Status OpenExternal(const std::string& url) override;
  void ShowWindow() override;
  // Background mode: closing the window hides it and the tray stays.
  bool BackgroundMode() override;
  Status SetBackgroundMode(bool on) override;
  // Shows the current document's file selected in its folder.
  Status RevealFile() override;
  // Keeps the preferences at `path` instead of the per-user data folder;
  // before ready().
  void setSettingsPath(std::string path) { settingsPath_ = std::move(path); }
  // Writes the editor's text to the document's file, or to a file chosen in
  // the save dialog, and loads it again.
  Result<DocumentPtr> Save(shell::Window* caller, const std::string& markdown, int64_t revision, bool saveAs) override;
  Result<DocumentPtr> ChooseResourceRoot(shell::Window* caller) override;
  Result<DocumentPtr> ResetResourceRoot() override;
  // Recovery drafts: writes (keep) or deletes the draft of `key` while it is
  // the current editing context's key; otherwise does nothing.
  Status SyncRecovery(const std::string& key, const std::string& name, const std::string& markdown, bool keep) override;
  Result<std::vector<RecoveryDraft>> RecoveryDrafts() override;
  Status DeleteRecovery(const std::string& id) override;
  // Makes a draft the current editing context; none when the user keeps the unsaved edits.
  Result<std::optional<RecoveryDraft>> RestoreRecovery(const std::string& id) override;
  // Recent documents.
  Result<std::vector<RecentDocument>> Recent() override;
  Result<DocumentPtr> OpenRecent(const std::string& path) override;
  Status RemoveRecent(const std::string& path) override;
  Status ClearRecent() override;

  // Exports the page to a PDF file chosen in the save dialog; the path
  // written, or empty when the dialog was cancelled. One export at a time.
  Result<std::string> ExportPDF(shell::Window* caller, const std::string& name, bool landscape) override;
  // Opens the page's print dialog and returns at once.
  Status PrintDocument() override;

  // Serves a request of the asset scheme from the current document's folder.
  shell::SchemeResponse serveAsset(const shell::SchemeRequest& request);

  // --- Shared with saving and the recent list ---
  // Asks the discard question when the page reported unsaved edits.
  bool confirmDiscard();
  Result<DocumentPtr> openPath(const std::string& path);
  // Loads `path` as the new document; the caller holds opMu_.
  Result<DocumentPtr> loadPath(const std::string& path, bool replaceDraft);
  void publish(const Document& document);
  // Widens or narrows the resource root of the document at `documentPath`.
  Result<DocumentPtr> setResourceRoot(const std::string& directory, const std::string& documentPath);

  // The window once ready; null before.
  shell::Window* window();

  // Deletes the current editing context's draft and forgets its key, so
  // that later syncs write nothing; for closing and quitting after the
  // user agreed to discard the edits or nothing was dirty.
  void discardActiveRecovery();

 private:
  struct Refreshed {
    DocumentPtr document;
    bool readFailed = false;
  };
  // Re-reads the current document's file; the caller holds opMu_.
  Refreshed refresh();
  // Installs `doc`, read once already, as the new document: starts its
  // watch, reads it a second time with `reread`, gives it a token, a
  // recovery key, a resource root and the next revision, and publishes it.
  // The caller holds opMu_.
  Result<DocumentPtr> loadDocument(Document doc, Status (*reread)(Document&), bool replaceDraft);
  bool isClosed();
  // The watch task of one load.
  void watch(std::shared_ptr<Cancellation> cancel, std::unique_ptr<shell::Watcher> watcher, int64_t generation);
  // Installs `document` under the next revision; the caller holds opMu_.
  DocumentPtr installNext(Document document);
  bool navigationAllowed(const std::string& url);
  // The page ended with its process; see recovery.cpp.
  void pageLost();
  void waitForWindow();
  // Wires closing and quitting and applies the stored background mode; once,
  // from the ready callback (desktop.cpp).
  void configureLifecycle();
  // The window's close request and the application's before-quit: whether
  // to let them go ahead.
  bool closeRequested();
  bool quitRequested();
  Result<std::string> preferencePath();
  // The drafts folder in the per-user data folder.
  Result<RecoveryStore> recoveryStore();
  // Deletes the current key's draft before a document operation changes the
  // editing context; a failure becomes a notice. The caller holds opMu_.
  void dropRecovery();
  // The recent store, created on first use; a failure is kept for the run.
  Result<RecentStore*> historyStore();
  // Adds a loaded document to the system's recent list and to the store.
  void recordRecent(const std::string& path);

  shell::Shell& shell_;

  std::once_flag historyOnce_;
  std::unique_ptr<RecentStore> history_;
  Error historyErr_;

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
  std::string recoveryKey_;
  bool quitting_ = false;  // the user agreed to quit; guarded by mu_
  bool background_ = false;  // closing the window hides it; guarded by mu_

  // Orders background-mode switches and guards `tray_`; taken before mu_.
  std::mutex desktopMu_;
  // Present exactly while background mode is on.
  std::unique_ptr<shell::Tray> tray_;
  // When not empty, the preferences file's path instead of the default.
  std::string settingsPath_;

  // Held for the whole of an export, so that a second one is refused
  // instead of opening a second dialog; takes none of the locks above.
  std::mutex exportMu_;

  // Set once by ready(), before the latch opens; read without a lock after.
  std::shared_ptr<shell::Window> win_;
  std::mutex latchMu_;
  std::condition_variable latchCv_;
  bool windowReady_ = false;
};

}  // namespace ombrel
