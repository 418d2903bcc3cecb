// Writing edited Markdown back to a file safely: the target and the text
// are checked, the text is encoded in the source document's own format
// (line endings, byte-order mark, the exact earlier bytes when unedited),
// the file on disk is compared with what was loaded before and once more
// just before the swap, and the file is replaced atomically. A save never
// leaves a half-written file and never overwrites what another program
// wrote since the document was loaded.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "document/document.h"

namespace ombrel {

// The one changed-on-disk error: returned as it is when the file no longer
// holds what was loaded, and wrapped when the file cannot even be read
// back, so that callers recognise it with Error::is() in both cases.
extern const Error errChangedOnDisk;

// What tests add to a save.
struct SaveHooks {
  // Runs once the temporary file exists, with its path; an error ends the
  // save at that point, as a failing write would.
  std::function<Status(const std::string& temporary)> afterCreate;
};

// Writes `markdown` to `path`. With `expected`, the text the caller believes
// is on disk, the file must still hold it (and, with a source, exactly the
// source's bytes) both before writing and just before the swap. `source`,
// when given, is the document whose format the written file takes.
Status saveMarkdown(const std::string& path, std::string_view markdown, const std::optional<std::string>& expected,
                    const Document* source, const SaveHooks& hooks = {});

// Reads `path` back and returns errChangedOnDisk, or a wrapped form of it
// when the file cannot be read, unless it holds `expected` (and the
// source's exact bytes, when a source is given) and, when `resolvedPath` is
// not empty, the path still leads to that file.
Status checkExpectedMarkdown(const std::string& path, const std::string& resolvedPath, std::string_view expected,
                             const Document* source);

}  // namespace ombrel
