// Document decoding: any bytes in a Markdown file are either refused with a
// message or decoded into text without carriage returns that, unedited,
// encodes back to exactly the file's bytes, and, edited, is written in the
// file's own format and reads back as the edited text.
#include "document/document.h"
#include "fixture.h"

using namespace ombrel;
using ombrel::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzz::scratchFolder() + "/input.md";
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz::writeFile(path, bytes);

  Result<Document> document = readDocument(path);
  if (!document) {
    require(!document.error().text().empty(), "a refusal without a message");
    return 0;
  }
  require(document->rawMarkdown == bytes, "the raw bytes differ from the file");
  require(document->markdown.find('\r') == std::string::npos, "a carriage return reached the page");
  require(normalizeNewlines(document->markdown) == document->markdown, "normalising the text changed it");
  require(document->bom == bytes.starts_with("\xEF\xBB\xBF"), "the byte-order mark was misread");
  require(document->lineEnding == "\n" || document->lineEnding == "\r\n", "an unknown line ending");
  require(encodeDocument(document->markdown, &*document) == bytes, "unedited text is not written back byte for byte");
  require(encodeDocument(document->markdown, nullptr) == document->markdown, "a new file is not the text itself");

  // An edit keeps the file's format and reads back as the edited text.
  const std::string edited = document->markdown + "\nx";
  const std::string encoded = encodeDocument(edited, &*document);
  require(encoded.starts_with("\xEF\xBB\xBF") == document->bom, "an edit lost or gained the byte-order mark");
  if (encoded.size() <= kMaxDocumentBytes) {
    fuzz::writeFile(path, encoded);
    Result<Document> again = readDocument(path);
    require(again.has_value(), "an encoded edit does not read back");
    require(again->markdown == edited, "an encoded edit reads back as other text");
  }
  return 0;
}
