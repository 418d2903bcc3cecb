// Files of the per-user data folder (preferences, the recent list,
// recovery drafts): creating their folders with private permission bits,
// and reading one of them without trusting what lies at its path. A named
// pipe or device in its place is refused instead of blocking or streaming
// without end, and no more than a given number of bytes is ever read.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "common/error.h"

namespace ombrel {

// Creates `folder` and any missing parents with `mode`; existing folders are
// left as they are. The system's error is returned.
Status makeFolders(const std::string& folder, mode_t mode);

// Reads at most `limit` bytes of the regular file at `path` (links are
// followed). A missing file gives the system's not-found error (ENOENT); a
// folder EISDIR and any other kind of file EINVAL. `truncated`, when given,
// tells whether the file held more than `limit` bytes.
Result<std::string> readDataFile(const std::string& path, size_t limit, bool* truncated = nullptr);

// The JSON decoder's error text without most of the token it quotes: a
// file cut short inside a long string would otherwise bring all of that
// string into the message.
std::string shortDecoderError(std::string_view text);

}  // namespace ombrel
