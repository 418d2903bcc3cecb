// The document session's lifecycle of a document: the discard question,
// opening, loading, watching, refreshing, reloading, resetting, following
// links and publishing.
#include "common/paths.h"
#include "common/random.h"
#include "contract/page_calls.h"
#include "reader/session.h"
#include "resources/resource_root.h"

namespace ombrel {
namespace {

constexpr const char* kTitleNoDocument = "澄页 · Ombrel";
constexpr const char* kClosed = "窗口已关闭";

}  // namespace

bool DocumentSession::confirmDiscard() {
  {
    std::shared_lock lock(mu_);
    if (!dirty_) return true;
  }
  shell::MessageDialog dialog;
  dialog.type = shell::MessageType::Warning;
  dialog.title = "有尚未保存的更改";
  dialog.message = "要放弃当前修改吗？";
  dialog.detail = "选择取消可返回编辑器保存。";
  dialog.buttons = {"取消", "放弃更改"};
  dialog.defaultButton = 0;
  dialog.cancelButton = 0;
  // One question at a time. The question's own loop runs what arrives while
  // it shows (a quit chosen again, a second launch's open request), and a
  // second question over the first would let the later request act on
  // edits the user is still being asked about.
  if (asking_.exchange(true)) return false;
  auto chosen = shell_.message(window_.get(), dialog);
  asking_ = false;
  return chosen && *chosen == 1;
}

Result<DocumentPtr> DocumentSession::open(shell::Window* caller) {
  shell::OpenDialog dialog;
  dialog.title = "打开 Markdown";
  dialog.buttonLabel = "打开";
  dialog.filters = {{"Markdown", {"md", "markdown", "mdown", "mkd"}}};
  auto chosen = TRY(shell_.openFiles(caller ? caller : window_.get(), dialog));
  if (chosen.empty()) return DocumentPtr();
  return openPath(chosen.front());
}

Result<DocumentPtr> DocumentSession::openPath(const std::string& path) {
  if (!confirmDiscard()) return DocumentPtr();
  std::lock_guard op(opMu_);
  return loadPath(path, true);
}

Result<DocumentPtr> DocumentSession::loadPath(const std::string& path, bool replaceDraft) {
  if (isClosed()) return fail(kinds::kClosed, kClosed);
  return loadDocument(TRY(readDocument(path)), rereadDocument, replaceDraft);
}

Result<DocumentPtr> DocumentSession::loadDocument(Document doc, Status (*reread)(Document&), bool replaceDraft) {
  // Watch before the second reading, so that a change made between the two
  // is seen either in the text or as a batch.
  auto cancel = Cancellation::create();
  std::unique_ptr<shell::Watcher> watcher;
  if (auto started = shell_.watch(doc.path, shell::WatchOptions{}); !started) {
    doc.error = "自动刷新暂不可用，可手动刷新：" + started.error().text();
    doc.watching = false;
  } else {
    watcher = std::move(*started);
    // A second failure keeps the first reading.
    (void)reread(doc);
    doc.watching = true;
  }

  std::string token = randomToken();
  std::string root;
  {
    std::shared_lock lock(mu_);
    root = resourceRoot_;
  }
  if (root.empty() || !insideRoot(root, doc.path)) root = folderOf(doc.path);
  doc.assetBase = assetBase(root, doc.path, token);
  doc.resourceRoot = root;
  doc.replaceDraft = replaceDraft;
  doc.recoveryKey = token;

  // The text of the previous editing context is saved, reloaded or discarded by now.
  drafts_.dropActive();

  DocumentPtr installed;
  int64_t generation;
  std::function<void()> previousCancel;
  {
    std::unique_lock lock(mu_);
    previousCancel = std::move(cancel_);
    cancel_ = [cancel] { cancel->cancel(); };
    generation = ++generation_;
    doc.revision = ++revision_;
    installed = std::make_shared<const Document>(std::move(doc));
    doc_ = installed;
    folder_ = root;
    resourceRoot_ = root;
    token_ = token;
    drafts_.setKey(token);
    dirty_ = false;
    if (previousCancel) previousCancel();
  }
  publish(*installed);

  recent_.record(installed->path);

  if (watcher) {
    auto task = std::make_shared<std::unique_ptr<shell::Watcher>>(std::move(watcher));
    shell_.spawn([this, cancel, task, generation] { watch(cancel, std::move(*task), generation); });
  }
  return installed;
}

void DocumentSession::publish(const Document& document) {
  shell::Window* win = window_.get();
  if (!win) return;
  win->setTitle(document.name + " — 澄页");
  (void)events::sendDocumentChanged(*win, document);
}

DocumentPtr DocumentSession::installNext(Document document) {
  std::unique_lock lock(mu_);
  document.revision = ++revision_;
  doc_ = std::make_shared<const Document>(std::move(document));
  return doc_;
}

DocumentSession::Refreshed DocumentSession::refresh() {
  DocumentPtr current = this->current();
  if (!current) return {};
  Document next;
  bool readFailed = false;
  if (auto fresh = readDocument(current->path); !fresh) {
    next = *current;
    next.replaceDraft = false;
    next.error = "文件暂时无法读取，已保留上次预览：" + fresh.error().text();
    readFailed = true;
  } else {
    if (fresh->rawMarkdown == current->rawMarkdown && current->error.empty()) return {current, false};
    next = std::move(*fresh);
    next.assetBase = current->assetBase;
    next.watching = current->watching;
    next.resourceRoot = current->resourceRoot;
    next.recoveryKey = current->recoveryKey;
    if (!current->watching) next.error = current->error;
    next.replaceDraft = false;
  }
  DocumentPtr installed = installNext(std::move(next));
  publish(*installed);
  return {installed, readFailed};
}

Result<DocumentPtr> DocumentSession::reload() {
  if (!confirmDiscard()) return DocumentPtr();
  std::lock_guard op(opMu_);
  Refreshed refreshed = refresh();
  if (!refreshed.document) return DocumentPtr();
  if (refreshed.readFailed) return fail(refreshed.document->error);

  // The edits are discarded: their draft goes, the key stays.
  drafts_.dropActive();

  Document reloaded = *refreshed.document;
  reloaded.replaceDraft = true;
  DocumentPtr installed;
  {
    std::unique_lock lock(mu_);
    reloaded.revision = ++revision_;
    installed = std::make_shared<const Document>(std::move(reloaded));
    doc_ = installed;
    dirty_ = false;
  }
  publish(*installed);
  return installed;
}

void DocumentSession::watch(const std::shared_ptr<Cancellation>& cancel, std::unique_ptr<shell::Watcher> watcher,
                            int64_t generation) {
  for (;;) {
    auto batch = watcher->next(*cancel);
    if (cancel->cancelled()) break;
    std::lock_guard op(opMu_);
    {
      std::shared_lock lock(mu_);
      if (generation != generation_ || closed_) break;
    }
    if (!batch) {
      if (DocumentPtr current = this->current()) {
        Document stopped = *current;
        stopped.replaceDraft = false;
        stopped.watching = false;
        stopped.error = "文件监听已停止，请重新打开文件";
        publish(*installNext(std::move(stopped)));
      }
      break;
    }
    refresh();
  }
  watcher->close();
}

Result<bool> DocumentSession::reset() {
  if (!confirmDiscard()) return false;
  std::lock_guard op(opMu_);
  drafts_.dropActive();
  std::function<void()> cancel;
  {
    std::unique_lock lock(mu_);
    cancel = std::move(cancel_);
    cancel_ = nullptr;
    if (cancel) cancel();
    ++generation_;
    doc_.reset();
    folder_.clear();
    token_.clear();
    resourceRoot_.clear();
    drafts_.setKey(randomToken());
    dirty_ = false;
  }
  if (shell::Window* win = window_.get()) win->setTitle(kTitleNoDocument);
  return true;
}

void DocumentSession::setDirty(bool dirty) {
  {
    std::unique_lock lock(mu_);
    // Once closed, nothing is edited any more: the window is going away.
    if (closed_) return;
    dirty_ = dirty;
  }
  if (shell::Window* win = window_.get()) win->setEdited(dirty);
}

Result<DocumentPtr> DocumentSession::openRelative(const std::string& link) {
  DocumentPtr current = this->current();
  if (!current) return fail(kinds::kNoDocument, "请先打开文件");
  // The linked file is read here, through the confined root, and that
  // reading is the one loaded: opening it again by path could follow a
  // link swapped in meanwhile.
  Document linked = TRY(relativeDocument(current->path, link, {current->resourceRoot}));
  if (!confirmDiscard()) return DocumentPtr();
  std::lock_guard op(opMu_);
  if (isClosed()) return fail(kinds::kClosed, kClosed);
  return loadDocument(std::move(linked), rereadLinkedDocument, true);
}

}  // namespace ombrel
