// The path rules of update packages: entry names are cleaned lexically
// (cleanPath, common/paths.h) and must then be relative, free of "..", and
// not the installation folder itself; a link's target must be relative and
// stay inside the package when taken from the link's own folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ombrel::updater {

// The cleaned form of `name` when it is a valid entry path, else nothing.
std::optional<std::string> packagePath(std::string_view name);

// Whether the link at `path` (already valid) with `target` stays inside.
bool linkStaysInside(std::string_view path, std::string_view target);

}  // namespace ombrel::updater
