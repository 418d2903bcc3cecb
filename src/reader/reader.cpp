// The Reader's assembly: the parts, the ready callback with the window's
// listeners, the routing of open requests, drops and navigations, and the
// page calls that join two parts.
#include "reader/reader.h"

#include "reader/url.h"
#include "shortcuts/menu.h"

namespace ombrel {

Reader::Reader(shell::Shell& shell)
    : shell_(shell),
      recent_(shell),
      drafts_(shell, window_),
      session_(shell, window_, drafts_, recent_),
      lifecycle_(shell, window_, session_, drafts_) {}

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
  std::shared_ptr<shell::Window> win = shell_.createWindow(windowOptions());
  window_.set(win);
  lifecycle_.configure(*win);

  win->onFileDrop([this](const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    shell_.spawn([this, first = paths.front()] {
      if (auto opened = openPath(first); !opened) showError(opened.error());
    });
  });
  // The window title belongs to the back end; the page's own title never reaches it.
  win->onTitleChange([](const std::string&) { return false; });
  win->onNavigation([this](const std::string& url) { return navigationAllowed(url); });
  win->onPageLost([this] { session_.pageLost(); });
  shortcuts::installMenu(shell_, *this);
}

void Reader::openFileRequest(const std::string& path) {
  shell_.spawn([this, path] {
    window_.wait();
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

Status Reader::OpenExternal(const std::string& url) {
  TRY(checkExternalURL(url));
  return shell_.openURL(url);
}

Result<DocumentPtr> Reader::OpenRecent(const std::string& path) {
  if (!TRY(recent_.listed(path))) return fail(kinds::kRefused, "此文件已不在最近文档中，请重新选择文件");
  return session_.openPath(path);
}

// Draft writes, listings and deletions run under the session's operation
// lock, so that none lands in the middle of a document operation that
// changes the editing context.
Status Reader::SyncRecovery(const std::string& key, const std::string& name, const std::string& markdown, bool keep) {
  return session_.serialised([&] {
    DocumentPtr current = session_.current();
    return drafts_.sync(key, name, markdown, keep, current ? current->path : std::string());
  });
}

Result<std::vector<RecoveryDraft>> Reader::RecoveryDrafts() {
  return session_.serialised([&] { return drafts_.list(); });
}

Status Reader::DeleteRecovery(const std::string& id) {
  return session_.serialised([&] { return drafts_.remove(id); });
}

}  // namespace ombrel
