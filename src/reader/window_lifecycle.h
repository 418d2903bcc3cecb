// The window lifecycle: what closing the window and quitting do, background
// mode with its tray and the preferences file that keeps it, showing the
// window, revealing the document's file, and closing the session.
//
// Owns `background_` and `quitting_` under `mu_`, a short lock held only to
// read or change them (the UI thread takes it in the close and quit
// handlers); the tray and the order of background-mode switches under
// `switchMu_`, which is held across writing the preferences and creating the
// tray and so is never taken by the close and quit handlers; and the
// preferences path. Order: `switchMu_` before `mu_`.
//
// Borrows the shell, the window slot, the document session (the dirty
// state, the discard question, the document's path, closing) and the drafts
// keeper (discarding the active draft). The close and quit handlers run on
// the UI thread and take no lock that is held across file input or output:
// a save in progress never holds up the window.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "common/error.h"
#include "reader/drafts.h"
#include "reader/session.h"
#include "reader/window_slot.h"
#include "shell/shell.h"

namespace ombrel {

class WindowLifecycle {
 public:
  WindowLifecycle(shell::Shell& shell, WindowSlot& window, DocumentSession& session, DraftsKeeper& drafts)
      : shell_(shell), window_(window), session_(session), drafts_(drafts) {}

  // Wires closing and quitting and applies the stored background mode; once,
  // from the ready callback, on the UI thread.
  void configure(shell::Window& window);
  // Keeps the preferences at `path` instead of the per-user data folder;
  // before configure().
  void setSettingsPath(std::string path) { settingsPath_ = std::move(path); }

  bool backgroundMode();
  Status setBackgroundMode(bool on);
  void showWindow();
  // Shows the current document's file selected in its folder.
  Status revealFile();
  // Deletes the active draft and forgets its key; for closing and quitting
  // after the user agreed to discard the edits or nothing was dirty.
  void discardActiveRecovery();
  // The window has closed or the application is finishing: no document may
  // be loaded any more, the watch ends and drafts are no longer written.
  // Harmless twice.
  void close();

  // The window's close request and the application's before-quit: whether
  // to let them go ahead. On the UI thread.
  bool closeRequested();
  bool quitRequested();

 private:
  Result<std::string> preferencePath();

  shell::Shell& shell_;
  WindowSlot& window_;
  DocumentSession& session_;
  DraftsKeeper& drafts_;

  std::mutex mu_;
  bool background_ = false;  // closing the window hides it
  bool quitting_ = false;    // the user agreed to quit; never cleared

  std::mutex switchMu_;
  // Present exactly while background mode is on.
  std::unique_ptr<shell::Tray> tray_;
  // When not empty, the preferences file's path instead of the default.
  std::string settingsPath_;
};

}  // namespace ombrel
