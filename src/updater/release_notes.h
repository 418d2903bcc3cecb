// The release-notes renderer of the update window: a Markdown subset
// (paragraphs, ATX headings, thematic breaks, fenced code, block quotes,
// bullet and ordered lists with nesting) into HTML where all text and
// addresses are escaped. Inline rules are in notes_inline.h.
#pragma once

#include <string>
#include <string_view>

namespace ombrel::updater {

std::string renderReleaseNotes(std::string_view markdown);

}  // namespace ombrel::updater
