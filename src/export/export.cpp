#include "export/export.h"

#include <algorithm>
#include <optional>

#include "common/atomic_file.h"

namespace ombrel {
namespace {

constexpr std::string_view kPdfExtension = ".pdf";
// Offered when the document's name leaves nothing to name the PDF after.
constexpr const char* kUntitled = "未命名";

bool endsWithPdfExtension(std::string_view path) {
  if (path.size() < kPdfExtension.size()) return false;
  std::string_view tail = path.substr(path.size() - kPdfExtension.size());
  return std::equal(tail.begin(), tail.end(), kPdfExtension.begin(),
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b; });
}

}  // namespace

std::string defaultPdfName(std::string_view name) {
  const size_t separator = name.find_last_of("/\\");
  std::string_view last = separator == std::string_view::npos ? name : name.substr(separator + 1);
  if (size_t dot = last.rfind('.'); dot != std::string_view::npos) last = last.substr(0, dot);
  // Control characters (a NUL above all) cannot be typed into a file name
  // and would cut the suggestion short in the dialog: they are left out.
  std::string stem;
  for (char c : last)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) stem += c;
  if (stem.empty()) stem = kUntitled;
  return stem + std::string(kPdfExtension);
}

std::string withPdfExtension(std::string path) {
  if (!endsWithPdfExtension(path)) path += kPdfExtension;
  return path;
}

shell::PdfPrintOptions pdfPrintOptions(bool landscape) {
  shell::PdfPrintOptions options;
  options.paperWidth = 8.27;
  options.paperHeight = 11.69;
  options.landscape = landscape;
  // About 14 mm, the margin the page's print style sheet sets as well.
  options.marginTop = options.marginRight = options.marginBottom = options.marginLeft = 0.55;
  options.printBackgrounds = true;
  return options;
}

Result<std::string> pdfBytes(shell::Window& page, bool landscape) {
  return page.printToPDF(pdfPrintOptions(landscape));
}

Status writePDF(const std::string& path, std::string_view bytes) {
  if (!bytes.starts_with("%PDF-")) return fail(kNotPdf);
  AtomicFileOptions options;
  options.prefix = ".ombrel-pdf-";
  options.mode = 0600;
  return atomicReplace(path, bytes, options);
}

Result<std::string> exportPDF(shell::Shell& shell, shell::Window* parent, shell::Window& page, std::string_view name,
                              bool landscape) {
  shell::SaveDialog dialog;
  dialog.title = "导出 PDF";
  dialog.buttonLabel = "导出";
  dialog.defaultName = defaultPdfName(name);
  dialog.filters = {{"PDF", {"pdf"}}};
  std::optional<std::string> chosen = TRY(shell.saveFile(parent, dialog));
  if (!chosen || chosen->empty()) return std::string();
  std::string target = withPdfExtension(std::move(*chosen));

  // The document is held once: printed into this string and written from it.
  std::string bytes = TRY(pdfBytes(page, landscape));
  TRY(writePDF(target, bytes));
  return target;
}

void printDocument(shell::Window& page) { page.runScript("window.print()"); }

}  // namespace ombrel
