// Quoting of names in the updater's error texts: double quotes with
// backslash escapes for quotes, backslashes, control characters and bytes
// that are not UTF-8, so that a hostile entry name cannot disguise itself.
#pragma once

#include <string>
#include <string_view>

namespace ombrel::updater {

std::string quote(std::string_view text);

}  // namespace ombrel::updater
