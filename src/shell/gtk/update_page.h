// The update window's page: one HTML document with its style and its one
// script, built in the program. Its content policy allows nothing from
// outside: images only as data URLs, inline styles, and only the script it
// carries, named by its SHA-256 digest.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace ombrel::shell::gtk {

// The page for `texts` (the window's fixed texts) and the first `view`,
// with `iconDataUrl` as the icon (none when empty) and the background of
// the light or dark mode.
std::string updatePageHtml(const nlohmann::json& texts, const nlohmann::json& view, const std::string& iconDataUrl,
                           bool dark);

// The name of the message channel the page posts to.
inline constexpr const char* kUpdateChannel = "ombrelUpdate";

}  // namespace ombrel::shell::gtk
