// The inline half of the release-notes renderer: code spans, emphasis,
// links, images (shown as links), autolinks and bare web addresses within
// one block's text, into escaped HTML. Only "https://", "http://" and
// "mailto:" addresses become links; any other link shows as its text.
#pragma once

#include <string>
#include <string_view>

namespace ombrel::updater {

// HTML-escapes text for element content and quoted attribute values.
std::string escapeHtml(std::string_view text);

// Renders one block's text; line feeds in it become spaces.
std::string renderInline(std::string_view text);

}  // namespace ombrel::updater
