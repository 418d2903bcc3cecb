// Which command-line arguments name documents: an existing regular file
// with a Markdown extension (in any case), given as a path relative to the
// working folder, an absolute path or a file URL. Anything else is ignored.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel::shell {

// The path to open for `argument`, or none when it does not qualify.
std::optional<std::string> documentArgument(std::string_view argument, const std::string& workingFolder);
std::vector<std::string> documentArguments(const std::vector<std::string>& arguments, const std::string& workingFolder);

}  // namespace ombrel::shell
