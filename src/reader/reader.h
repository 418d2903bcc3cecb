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
#include "document/document.h"
#include "shell/shell.h"

namespace ombrel {

using DocumentPtr = std::shared_ptr<const Document>;

class Reader {
 public:
  explicit Reader(shell::Shell& shell);
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // --- Start-up ---
  // Binds the exported methods as page calls "Reader.<Method>".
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
  DocumentPtr Current();
  // The key of the current editing context's recovery draft.
  std::string RecoveryKey();
  Result<DocumentPtr> Open(shell::Window* caller);
  Result<DocumentPtr> Reload();
  Result<bool> Reset();
  void SetDirty(bool dirty);
  Result<DocumentPtr> OpenRelative(const std::string& link);
  Status OpenExternal(const std::string& url);
  void ShowWindow();
  // Writes the editor's text to the document's file, or to a file chosen in
  // the save dialog, and loads it again.
  Result<DocumentPtr> Save(shell::Window* caller, const std::string& markdown, int64_t revision, bool saveAs);
  Result<DocumentPtr> ChooseResourceRoot(shell::Window* caller);
  Result<DocumentPtr> ResetResourceRoot();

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

 private:
  struct Refreshed {
    DocumentPtr document;
    bool readFailed = false;
  };
  // Re-reads the current document's file; the caller holds opMu_.
  Refreshed refresh();
  // The watch task of one load.
  void watch(std::shared_ptr<Cancellation> cancel, std::unique_ptr<shell::Watcher> watcher, int64_t generation);
  // Installs `document` under the next revision; the caller holds opMu_.
  DocumentPtr installNext(Document document);
  bool navigationAllowed(const std::string& url);
  void waitForWindow();

  shell::Shell& shell_;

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

  // Set once by ready(), before the latch opens; read without a lock after.
  std::shared_ptr<shell::Window> win_;
  std::mutex latchMu_;
  std::condition_variable latchCv_;
  bool windowReady_ = false;
};

}  // namespace ombrel
