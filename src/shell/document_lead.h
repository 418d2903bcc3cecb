// How a long document's text is cut into frames on its way into the page:
// its leading piece first, which the page shows at once, then the rest in
// pieces of about a mebibyte, the last one with the document. Turning a
// text into a script value and carrying it to the page process cost time in
// proportion to its length (about 0.3 s for 8 MiB), the first screen needs
// only its start, and the page reads each frame in one task that nothing
// else can interrupt. The text still crosses once: the page joins the
// pieces. Pure, so that it tests without a page; the GTK page channel
// writes the frames.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ombrel::shell {

using Json = nlohmann::json;

// Texts longer than this cross in two pieces.
inline constexpr size_t kLeadFrom = 1u << 20;
// About this many bytes cross first: several screens, more than the page's
// preview of a long document looks at.
inline constexpr size_t kLeadBytes = 256u << 10;

// The most bytes of each piece of the rest but the last.
inline constexpr size_t kPieceBytes = 1u << 20;

// Where the leading piece of `text` ends, at most `bytes` long: after the
// last line feed in its second half, otherwise at the last whole UTF-8
// character, so that both pieces decode on their own.
size_t leadEnd(std::string_view text, size_t bytes);

// Where the piece of `text` that begins at `from` (a place `leadEnd` gave)
// ends, at most `bytes` long, cut as `leadEnd` cuts.
size_t pieceEnd(std::string_view text, size_t from, size_t bytes = kPieceBytes);

// Cuts a document (an object with a revision and a markdown text) whose text
// is longer than `from`: returns the leading frame's document, every field
// of it kept and its text the leading piece, and leaves `document` with the
// rest of the text, marked "afterLead". Anything else is left as it is.
std::optional<Json> takeLead(Json& document, size_t from = kLeadFrom, size_t bytes = kLeadBytes);

}  // namespace ombrel::shell
