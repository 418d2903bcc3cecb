// The Reader: the one application object. It assembles the parts that own
// the program's state and answers the page contract by handing each call to
// the part that owns what it touches:
// - `WindowSlot` (window_slot.h): the window, set once, and its latch;
// - `RecentList` (recent_list.h): the recent documents;
// - `DraftsKeeper` (drafts.h): the editing context's key and the drafts;
// - `DocumentSession` (session.h): the document and its operations;
// - `WindowLifecycle` (window_lifecycle.h): closing, quitting, background
//   mode and the tray.
// It also routes the operating system's open requests, file drops, page
// title changes and navigations, and owns the export lock. It borrows the
// shell, and answers the update calls through the updater registered with
// it (updates/updates.h).
//
// Locks, in the order they may be taken: the lifecycle's switch lock; the
// session's operation lock; the session's state lock; the lifecycle's state
// lock, the drafts keeper's lock and the window slot's lock, which are
// leaves. Only the leaves and the session's state lock are taken on the UI
// thread, and none of those is held across file input or output or a
// dialog.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "contract/page_calls.h"
#include "document/document.h"
#include "history/recent.h"
#include "reader/drafts.h"
#include "reader/recent_list.h"
#include "reader/session.h"
#include "reader/window_lifecycle.h"
#include "reader/window_slot.h"
#include "recovery/recovery.h"
#include "shell/shell.h"
#include "updates/updates.h"

namespace ombrel {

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
  void close() { lifecycle_.close(); }
  // Sends the error's text as a "notice"; an empty error sends nothing.
  void showError(const Error& error) { window_.notice(error); }
  // Keeps the preferences at `path` instead of the per-user data folder;
  // before ready().
  void setSettingsPath(std::string path) { lifecycle_.setSettingsPath(std::move(path)); }

  // --- Page calls ---
  DocumentPtr Current() override { return session_.current(); }
  // The key of the current editing context's recovery draft.
  std::string RecoveryKey() override { return drafts_.key(); }
  Result<DocumentPtr> Open(shell::Window* caller) override { return session_.open(caller); }
  Result<DocumentPtr> Reload() override { return session_.reload(); }
  Result<bool> Reset() override { return session_.reset(); }
  void SetDirty(bool dirty) override { session_.setDirty(dirty); }
  Result<DocumentPtr> OpenRelative(const std::string& link) override { return session_.openRelative(link); }
  Status OpenExternal(const std::string& url) override;
  void ShowWindow() override { lifecycle_.showWindow(); }
  // Background mode: closing the window hides it and the tray stays.
  bool BackgroundMode() override { return lifecycle_.backgroundMode(); }
  Status SetBackgroundMode(bool on) override { return lifecycle_.setBackgroundMode(on); }
  // Shows the current document's file selected in its folder.
  Status RevealFile() override { return lifecycle_.revealFile(); }
  Result<DocumentPtr> Save(shell::Window* caller, const std::string& markdown, int64_t revision, bool saveAs) override {
    return session_.save(caller, markdown, revision, saveAs);
  }
  Result<DocumentPtr> ChooseResourceRoot(shell::Window* caller) override { return session_.chooseResourceRoot(caller); }
  Result<DocumentPtr> ResetResourceRoot() override { return session_.resetResourceRoot(); }
  // Recovery drafts: writes (keep) or deletes the draft of `key` while it is
  // the current editing context's key; otherwise does nothing.
  Status SyncRecovery(const std::string& key, const std::string& name, const std::string& markdown, bool keep) override;
  Result<std::vector<RecoveryDraft>> RecoveryDrafts() override;
  Status DeleteRecovery(const std::string& id) override;
  // Makes a draft the current editing context; none when the user keeps the unsaved edits.
  Result<std::optional<RecoveryDraft>> RestoreRecovery(const std::string& id) override {
    return session_.restoreDraft(id);
  }
  // Recent documents.
  Result<std::vector<RecentDocument>> Recent() override { return recent_.list(); }
  Result<DocumentPtr> OpenRecent(const std::string& path) override;
  Status RemoveRecent(const std::string& path) override { return recent_.remove(path); }
  Status ClearRecent() override { return recent_.clear(); }

  // Exports the page to a PDF file chosen in the save dialog; the path
  // written, or empty when the dialog was cancelled. One export at a time.
  Result<std::string> ExportPDF(shell::Window* caller, const std::string& name, bool landscape) override;
  // Opens the page's print dialog and returns at once.
  Status PrintDocument() override;

  // Updates, answered by the updater registered with the shell (none in a
  // test without one): the status the settings panel shows, a check the
  // user asked for, which returns at once and runs in the update window,
  // and the automatic-checks switch.
  updates::UpdateStatus UpdateStatus() override { return updates::currentStatus(shell_); }
  void CheckForUpdates() override { updates::checkForUpdates(shell_); }
  void SetAutomaticUpdatesCheck(bool enabled) override { updates::setAutomaticUpdatesCheck(shell_, enabled); }

  // Serves a request of the asset scheme from the current document's folder.
  shell::SchemeResponse serveAsset(const shell::SchemeRequest& request) { return session_.serveAsset(request); }

  // --- Shared with the menu and the tests ---
  bool confirmDiscard() { return session_.confirmDiscard(); }
  Result<DocumentPtr> openPath(const std::string& path) { return session_.openPath(path); }
  Result<DocumentPtr> setResourceRoot(const std::string& directory, const std::string& documentPath) {
    return session_.setResourceRoot(directory, documentPath);
  }
  // The window once ready; null before.
  shell::Window* window() { return window_.get(); }
  void discardActiveRecovery() { lifecycle_.discardActiveRecovery(); }

 private:
  bool navigationAllowed(const std::string& url);

  shell::Shell& shell_;
  WindowSlot window_;
  RecentList recent_;
  DraftsKeeper drafts_;
  DocumentSession session_;
  WindowLifecycle lifecycle_;

  // Held for the whole of an export, so that a second one is refused
  // instead of opening a second dialog; taken with no other lock held.
  std::mutex exportMu_;
};

}  // namespace ombrel
