// The window's lifecycle in the Reader: what closing the window and
// quitting do, background mode with its tray and the preferences file that
// keeps it, and revealing the document's file in its folder.
//
// Closing and quitting are decided on the UI thread. Unsaved edits are
// never dropped without the discard question; once the user has agreed to
// quit, `quitting_` stays set and nothing asks again.
#include <sys/stat.h>

#include "desktop/preferences.h"
#include "desktop/tray_icon.h"
#include "contract/page_calls.h"
#include "reader/reader.h"

namespace ombrel {

void Reader::configureLifecycle() {
  win_->onCloseRequest([this] { return closeRequested(); });
  win_->onClosed([this] { close(); });
  shell_.onBeforeQuit([this] { return quitRequested(); });
  shell_.onActivated([this](bool anyVisible) {
    if (!anyVisible) ShowWindow();
  });

  // Preferences that cannot be read leave background mode off for this run
  // and the file as it is.
  auto path = preferencePath();
  if (!path) return showError(path.error());
  auto background = desktop::readPreferences(*path);
  if (!background) return showError(background.error());
  if (*background)
    if (auto switched = SetBackgroundMode(true); !switched) showError(switched.error());
}

bool Reader::closeRequested() {
  bool background = false;
  bool quitting = false;
  {
    std::shared_lock lock(mu_);
    background = background_;
    quitting = quitting_;
  }
  if (quitting) return true;
  if (background) {
    // The document, its watch and any unsaved edits all stay.
    win_->hide();
    return false;
  }
  if (!confirmDiscard()) return false;
  discardActiveRecovery();
  return true;
}

bool Reader::quitRequested() {
  bool dirty = false;
  {
    std::shared_lock lock(mu_);
    if (quitting_) return true;
    dirty = dirty_;
  }
  // The question is shown over the window, hidden or not.
  if (dirty) ShowWindow();
  if (!confirmDiscard()) {
    ShowWindow();
    return false;
  }
  {
    std::unique_lock lock(mu_);
    quitting_ = true;
  }
  discardActiveRecovery();
  return true;
}

Result<std::string> Reader::preferencePath() {
  if (!settingsPath_.empty()) return settingsPath_;
  std::string folder = TRY(shell_.dataFolder());
  return folder + "/" + desktop::kPreferencesFile;
}

bool Reader::BackgroundMode() {
  std::shared_lock lock(mu_);
  return background_;
}

Status Reader::SetBackgroundMode(bool on) {
  std::lock_guard desktop(desktopMu_);
  {
    std::shared_lock lock(mu_);
    if (background_ == on) return {};
  }
  std::string path = TRY(preferencePath());

  std::unique_ptr<shell::Tray> tray;
  if (on) {
    shell::TrayOptions options;
    options.iconPng = TRY(desktop::trayIcon());
    options.templateIcon = true;
    options.tooltip = "澄页 Ombrel";
    options.menu = {
        {.label = "打开 Ombrel", .action = [this] { ShowWindow(); }},
        {.label = "打开 Markdown…",
         .action =
             [this] {
               ShowWindow();
               if (shell::Window* win = window()) (void)events::sendMenuCommand(*win, "open");
             }},
        {.separator = true},
        // Posted, so that the menu has closed before the quit asks anything.
        {.label = "退出 Ombrel", .action = [this] { shell_.post([this] { shell_.quit(); }); }},
    };
    tray = TRY(shell_.createTray(options));
  }

  if (auto written = desktop::writePreferences(path, on); !written) {
    if (tray) shell_.destroyTray(std::move(tray));
    return written;
  }

  if (!on) {
    ShowWindow();
    if (tray_) shell_.destroyTray(std::move(tray_));
  }
  tray_ = std::move(tray);
  std::unique_lock lock(mu_);
  background_ = on;
  return {};
}

Status Reader::RevealFile() {
  DocumentPtr current = Current();
  if (!current || current->path.empty()) return fail(kinds::kNoDocument, "请先保存或打开本地文档");
  // The file may have gone since it was loaded.
  struct stat st {};
  if (::stat(current->path.c_str(), &st) != 0) return failErrno();
  return shell_.showInFolder(current->path);
}

}  // namespace ombrel
