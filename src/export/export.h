// PDF export of the rendered page: the file name offered and the one
// finally written, the fixed A4 print settings, printing the page through
// the shell, and writing the result atomically once it is known to be a
// PDF. Printing to paper only asks the page to open its print dialog.
// Neither reads or changes the open document.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"
#include "shell/shell.h"

namespace ombrel {

// The message for printed bytes that are not a PDF.
inline constexpr const char* kNotPdf = "PDF 生成失败，未写入文件";

// The name the export dialog offers for the document `name`: its last path
// element with the extension dropped, followed by ".pdf".
std::string defaultPdfName(std::string_view name);
// A chosen path keeps an extension of ".pdf" in any case; any other path
// has ".pdf" appended.
std::string withPdfExtension(std::string path);
// A4 with 0.55-inch margins on every side and backgrounds printed.
shell::PdfPrintOptions pdfPrintOptions(bool landscape);

// Prints `page` to PDF with pdfPrintOptions(landscape).
Result<std::string> pdfBytes(shell::Window& page, bool landscape);

// Refuses `bytes` that are not a PDF and otherwise replaces `path` with
// them atomically, through a ".ombrel-pdf-" temporary file in the target's
// folder; the written file has the bits 0600. The system's errors are
// returned as they are.
Status writePDF(const std::string& path, std::string_view bytes);

// The whole export: the save dialog parented to `parent`, the name rule,
// printing `page` and writing the file. Returns the path written, or an
// empty path when the dialog was cancelled.
Result<std::string> exportPDF(shell::Shell& shell, shell::Window* parent, shell::Window& page, std::string_view name,
                              bool landscape);

// Opens the page's own print dialog; returns at once.
void printDocument(shell::Window& page);

}  // namespace ombrel
