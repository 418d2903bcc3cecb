// PDF export and printing as page calls. Both work on the main window's
// page and take none of the document locks: they neither read nor change
// the document.
#include "export/export.h"
#include "contract/error_kinds.h"
#include "reader/reader.h"

namespace ombrel {
namespace {

constexpr const char* kExportRunning = "正在导出 PDF，请等当前导出完成后再试";
constexpr const char* kNoWindow = "窗口尚未就绪";

}  // namespace

Result<std::string> Reader::ExportPDF(shell::Window* caller, const std::string& name, bool landscape) {
  // A second export while one is choosing its file or printing would open
  // a second dialog over the first; it is refused instead.
  std::unique_lock exporting(exportMu_, std::try_to_lock);
  if (!exporting) return fail(kinds::kRefused, kExportRunning);
  shell::Window* page = window();
  if (!page) return fail(kinds::kUnavailable, kNoWindow);
  return exportPDF(shell_, caller ? caller : page, *page, name, landscape);
}

Status Reader::PrintDocument() {
  shell::Window* page = window();
  if (!page) return fail(kinds::kUnavailable, kNoWindow);
  printDocument(*page);
  return {};
}

}  // namespace ombrel
