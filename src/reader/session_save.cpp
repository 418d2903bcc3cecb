// Saving from the page: choosing the target (the open file, or a path from
// the save dialog), refusing a save whose dialog outlived its document or
// whose text is based on an outdated revision, writing safely and loading
// the saved file as the new document.
#include <optional>

#include "contract/error_kinds.h"
#include "reader/session.h"
#include "save/save.h"

namespace ombrel {
namespace {

constexpr const char* kSwitched = "文档已切换，本次保存已取消；编辑内容仍保留在编辑器中";
constexpr const char* kStaleRevision = "文件已在外部更新。请加载磁盘版本，或将当前修改另存为新文件。";

// A name typed without any extension is given ".md"; any other extension
// is left for the save itself to accept or refuse.
std::string withDefaultExtension(std::string path) {
  const size_t separator = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) path += ".md";
  return path;
}

}  // namespace

Result<DocumentPtr> DocumentSession::save(shell::Window* caller, const std::string& markdown, int64_t revision,
                                          bool saveAs) {
  int64_t generation;
  DocumentPtr snapshot;
  {
    std::shared_lock lock(mu_);
    generation = generation_;
    snapshot = doc_;
  }

  std::string target;
  if (snapshot && !saveAs && !snapshot->path.empty()) {
    target = snapshot->path;
  } else {
    // No lock is held while the user chooses; the generation test below
    // notices whatever happened to the document meanwhile.
    shell::SaveDialog dialog;
    dialog.title = "保存 Markdown";
    dialog.defaultName = snapshot ? snapshot->name : "未命名.md";
    dialog.filters = {{"Markdown", {"md", "markdown", "mdown", "mkd"}}};
    std::optional<std::string> chosen = TRY(shell_.saveFile(caller ? caller : window_.get(), dialog));
    if (!chosen || chosen->empty()) return DocumentPtr();
    target = withDefaultExtension(std::move(*chosen));
  }

  std::lock_guard op(opMu_);
  {
    std::shared_lock lock(mu_);
    if (generation != generation_ || closed_) return fail(kinds::kCancelled, kSwitched);
  }

  DocumentPtr current = this->current();
  std::optional<std::string> expected;
  if (current && target == current->path) {
    if (revision != current->revision) return fail(kinds::kStaleRevision, kStaleRevision);
    expected = current->markdown;
  }
  // The open document gives its format even to another file, so that a
  // save-as keeps its line endings and byte-order mark.
  TRY(saveMarkdown(target, markdown, expected, current.get()));
  return loadPath(target, false);
}

}  // namespace ombrel
