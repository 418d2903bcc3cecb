#include "reader/reader.h"

#include "contract/page_calls.h"
#include "shortcuts/menu.h"

namespace ombrel {

Reader::Reader(shell::Shell& shell) : shell_(shell) {}

void Reader::bindPageCalls() { contract::bindPageCalls(shell_, *this); }

namespace {

shell::WindowOptions windowOptions() {
  shell::WindowOptions options;
  options.title = "澄页 · Ombrel";
  options.page = "/";
  options.width = 1000;
  options.height = 760;
  options.minWidth = 540;
  options.minHeight = 420;
  options.hiddenTitleBar = true;
  options.backgroundLight = "#f8f7f4";
  options.backgroundDark = "#191c1a";
  return options;
}

}  // namespace

void Reader::ready() {
  win_ = shell_.createWindow(windowOptions());
  {
    std::lock_guard lock(latchMu_);
    windowReady_ = true;
  }
  latchCv_.notify_all();
  configureLifecycle();

  win_->onFileDrop([this](const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    std::string first = paths.front();
    shell_.spawn([this, first] {
      if (auto opened = openPath(first); !opened) showError(opened.error());
    });
  });
  // The window title belongs to the back end; the page's own title never reaches it.
  win_->onTitleChange([](const std::string&) { return false; });
  win_->onNavigation([this](const std::string& url) { return navigationAllowed(url); });
  win_->onPageLost([this] { pageLost(); });
  shortcuts::installMenu(shell_, *this);
}

shell::Window* Reader::window() {
  std::lock_guard lock(latchMu_);
  return windowReady_ ? win_.get() : nullptr;
}

void Reader::waitForWindow() {
  std::unique_lock lock(latchMu_);
  latchCv_.wait(lock, [this] { return windowReady_; });
}

void Reader::openFileRequest(const std::string& path) {
  shell_.spawn([this, path] {
    waitForWindow();
    ShowWindow();
    // A path that cannot be opened (missing, a folder, not Markdown,
    // unreadable) is refused with the message the open would give, before
    // any question about unsaved edits that it could not replace anyway.
    if (auto readable = readDocument(path); !readable) return showError(readable.error());
    if (auto opened = openPath(path); !opened) showError(opened.error());
  });
}

bool Reader::navigationAllowed(const std::string& url) {
  // Only a move to a fragment of the page itself stays in the page; every
  // other address leaves through the default handler, if at all.
  for (const std::string& origin : shell_.pageOrigins())
    if (url.size() > origin.size() + 2 && url.compare(0, origin.size(), origin) == 0 &&
        url.compare(origin.size(), 2, "/#") == 0)
      return true;
  shell_.spawn([this, url] {
    if (auto opened = OpenExternal(url); !opened) showError(opened.error());
  });
  return false;
}

void Reader::showError(const Error& error) {
  if (error.empty() || error.text().empty()) return;
  if (shell::Window* win = window()) (void)events::sendNotice(*win, error.text());
}

void Reader::ShowWindow() {
  shell::Window* win = window();
  if (!win || win->destroyed()) return;
  shell_.showApplication();
  win->show();
  if (win->minimised()) win->restore();
  win->focus();
  shell_.focusApplication();
}

void Reader::close() {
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

}  // namespace ombrel
