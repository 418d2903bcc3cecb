// The document paths of the command line: every argument names a document,
// as a path relative to the working folder, an absolute path or a local
// file URL. Whether the document can be opened is the open's to say: an
// argument that names no Markdown file still becomes a request, so that
// its failure reaches the user as a message instead of being dropped.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel::desktop {

// The path to open for `argument`, or none for an empty argument, which
// names nothing.
std::optional<std::string> documentArgument(std::string_view argument, const std::string& workingFolder);
std::vector<std::string> documentArguments(const std::vector<std::string>& arguments, const std::string& workingFolder);

}  // namespace ombrel::desktop
