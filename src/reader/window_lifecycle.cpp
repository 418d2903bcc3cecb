// Closing and quitting are decided on the UI thread. Unsaved edits are
// never dropped without the discard question; once the user has agreed to
// quit, `quitting_` stays set and nothing asks again.
#include "reader/window_lifecycle.h"

#include <sys/stat.h>

#include "contract/error_kinds.h"
#include "contract/page_calls.h"
#include "desktop/preferences.h"
#include "desktop/tray_icon.h"

namespace ombrel {

void WindowLifecycle::configure(shell::Window& window) {
  window.onCloseRequest([this] { return closeRequested(); });
  window.onClosed([this] { close(); });
  shell_.onBeforeQuit([this] { return quitRequested(); });
  shell_.onActivated([this](bool anyVisible) {
    if (!anyVisible) showWindow();
  });

  // Preferences that cannot be read leave background mode off for this run
  // and the file as it is.
  auto path = preferencePath();
  if (!path) return window_.notice(path.error());
  auto background = desktop::readPreferences(*path);
  if (!background) return window_.notice(background.error());
  if (*background)
    if (auto switched = setBackgroundMode(true); !switched) window_.notice(switched.error());
}

void WindowLifecycle::close() {
  session_.close();
  drafts_.stop();
}

void WindowLifecycle::discardActiveRecovery() { drafts_.discardActive(); }

bool WindowLifecycle::closeRequested() {
  bool background = false;
  bool quitting = false;
  {
    std::lock_guard lock(mu_);
    background = background_;
    quitting = quitting_;
  }
  if (quitting) return true;
  if (background) {
    // The document, its watch and any unsaved edits all stay.
    if (shell::Window* win = window_.get()) win->hide();
    return false;
  }
  if (!session_.confirmDiscard()) return false;
  discardActiveRecovery();
  return true;
}

bool WindowLifecycle::quitRequested() {
  {
    std::lock_guard lock(mu_);
    if (quitting_) return true;
  }
  // The question is shown over the window, hidden or not.
  if (session_.dirty()) showWindow();
  if (!session_.confirmDiscard()) {
    showWindow();
    return false;
  }
  {
    std::lock_guard lock(mu_);
    quitting_ = true;
  }
  // No draft is written from now on, and the active one goes.
  drafts_.stop();
  discardActiveRecovery();
  return true;
}

Result<std::string> WindowLifecycle::preferencePath() {
  if (!settingsPath_.empty()) return settingsPath_;
  std::string folder = TRY(shell_.dataFolder());
  return folder + "/" + desktop::kPreferencesFile;
}

bool WindowLifecycle::backgroundMode() {
  std::lock_guard lock(mu_);
  return background_;
}

Status WindowLifecycle::setBackgroundMode(bool on) {
  std::lock_guard switching(switchMu_);
  {
    std::lock_guard lock(mu_);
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
        {.label = "打开 Ombrel", .action = [this] { showWindow(); }},
        {.label = "打开 Markdown…",
         .action =
             [this] {
               showWindow();
               if (shell::Window* win = window_.get()) (void)events::sendMenuCommand(*win, "open");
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
    showWindow();
    if (tray_) shell_.destroyTray(std::move(tray_));
  }
  tray_ = std::move(tray);
  std::lock_guard lock(mu_);
  background_ = on;
  return {};
}

void WindowLifecycle::showWindow() {
  shell::Window* win = window_.get();
  if (!win || win->destroyed()) return;
  // Focusing presents the window, which raises it above the other
  // programs' windows as well.
  win->show();
  if (win->minimised()) win->restore();
  win->focus();
}

Status WindowLifecycle::revealFile() {
  DocumentPtr current = session_.current();
  if (!current || current->path.empty()) return fail(kinds::kNoDocument, "请先保存或打开本地文档");
  // The file may have gone since it was loaded.
  struct stat st {};
  if (::stat(current->path.c_str(), &st) != 0) return failErrno();
  return shell_.showInFolder(current->path);
}

}  // namespace ombrel
