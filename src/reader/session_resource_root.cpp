// The document session's resource root: choosing a wider folder in a dialog, going
// back to the document's own folder, and the shared step that checks the
// choice and installs it for the document it was made for.
#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "common/paths.h"
#include "common/random.h"
#include "contract/error_kinds.h"
#include "reader/session.h"
#include "resources/resource_root.h"

namespace ombrel {
namespace {

constexpr const char* kNoLocalDocument = "请先打开本机 Markdown 文件";

}  // namespace

Result<DocumentPtr> DocumentSession::chooseResourceRoot(shell::Window* caller) {
  DocumentPtr current = this->current();
  if (!current) return fail(kinds::kNoDocument, kNoLocalDocument);
  shell::OpenDialog dialog;
  dialog.title = "选择文档根目录（包含当前文档和图片）";
  dialog.buttonLabel = "使用此目录";
  dialog.defaultFolder = folderOf(current->path);
  dialog.chooseFolder = true;
  auto chosen = TRY(shell_.openFiles(caller ? caller : window_.get(), dialog));
  if (chosen.empty()) return DocumentPtr();
  return setResourceRoot(chosen.front(), current->path);
}

Result<DocumentPtr> DocumentSession::resetResourceRoot() {
  DocumentPtr current = this->current();
  if (!current) return fail(kinds::kNoDocument, kNoLocalDocument);
  return setResourceRoot(folderOf(current->path), current->path);
}

Result<DocumentPtr> DocumentSession::setResourceRoot(const std::string& directory, const std::string& documentPath) {
  char resolved[PATH_MAX];
  if (!::realpath(directory.c_str(), resolved)) return failErrno();
  std::string root = resolved;
  struct stat st {};
  if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !insideRoot(root, documentPath))
    return fail(kinds::kRefused, "请选择包含当前文档的上级目录");

  // A changed root is a changed document: it gets the next revision, so the
  // page takes it instead of ignoring it as one it has, and a new asset
  // token, so the image URLs of the old base stop resolving. The recovery
  // key stays: the editing context is the same text with the same edits,
  // and its draft must go on being written under the key the page holds.
  // Nothing tells the page to replace its editor text.
  std::string token = randomToken();
  std::lock_guard op(opMu_);
  std::unique_lock lock(mu_);
  if (!doc_ || doc_->path != documentPath || closed_) return fail(kinds::kCancelled, "文档已切换，请重新选择目录");
  Document changed = *doc_;
  changed.assetBase = assetBase(root, changed.path, token);
  changed.resourceRoot = root;
  changed.replaceDraft = false;
  changed.revision = ++revision_;
  resourceRoot_ = root;
  folder_ = root;
  token_ = std::move(token);
  doc_ = std::make_shared<const Document>(std::move(changed));
  return doc_;
}

}  // namespace ombrel
