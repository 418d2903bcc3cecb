// The Document record that the back end publishes to the page, and the
// pure rules that turn a file on disk into one and edited text back into
// that file's bytes: accepted extensions, the size limit, UTF-8 only, the
// byte-order mark and the dominant line ending, and resolving a link
// between documents inside the permitted root.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/error.h"
#include "common/fd.h"

namespace ombrel {

// The largest document text, in bytes, when loading, saving and storing a draft.
inline constexpr size_t kMaxDocumentBytes = size_t{8} * 1024 * 1024;

struct Document {
  // Back-end only: never sent to the page.
  std::string rawMarkdown;        // the file's bytes exactly as read
  std::string lineEnding = "\n";  // "\r\n" or "\n"
  bool bom = false;

  std::string name;
  std::string path;       // absolute, symbolic links resolved
  std::string markdown;   // no byte-order mark, every line break "\n"
  std::string updatedAt;  // local time, RFC 3339 with offset or Z
  int64_t revision = 0;
  std::string assetBase;
  std::string resourceRoot;
  bool watching = false;
  std::string error;
  bool replaceDraft = false;
  std::string recoveryKey;
};

// The eleven keys the page sees, every one always present.
void to_json(nlohmann::json& json, const Document& document);

bool markdownExtension(std::string_view path);
Result<Document> readDocument(const std::string& path);
// Reads the file already open at `fd`, known under `path` (absolute,
// symbolic links resolved): the steps of readDocument from the open file's
// kind and size on, so that what is read is the file that was checked.
Result<Document> readOpenedDocument(UniqueFd fd, std::string path);
// Reads `document`'s file again into it. A file that still holds the same
// bytes at the same place keeps its decoded text and takes only the new
// modification time; a failure leaves `document` as it was.
Status rereadDocument(Document& document);
std::string normalizeNewlines(std::string_view text);
// The bytes to write for `text`; `source` is the document the file was
// read into, or null for a file of our own.
std::string encodeDocument(std::string_view text, const Document* source);
// The Markdown file that `link` (as written in the document at
// `documentPath`) names, read through a confined root so that no symbolic
// link can lead it out of the permitted folder, also not one swapped in
// while it is opened. Only roots[0], the current resource root, is used; it
// may be empty. The document's path is the file reached, links resolved,
// and must itself have a Markdown extension.
Result<Document> relativeDocument(const std::string& documentPath, std::string_view link,
                                  const std::vector<std::string>& roots);
// Reads a linked document's file again, through a root confined to the
// file's own folder: the second reading of a load, which must not follow a
// link put in the file's place meanwhile. A failure leaves `document` as it was.
Status rereadLinkedDocument(Document& document);

}  // namespace ombrel
