// Percent-decoding of URL text ("%41" is the byte 0x41), in the two forms
// the back end needs: strict, for a link or a file URL that must parse, and
// lenient, for reading an address the way the most forgiving program would.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ombrel {

// Every "%" followed by two hex digits (either case) becomes that byte;
// none when a "%" is not followed by two hex digits. An escaped NUL decodes
// to a NUL byte, which the caller refuses where a path is meant.
std::optional<std::string> percentDecode(std::string_view text);

// The same, but a "%" without two hex digits after it stays as it is.
std::string percentDecodeLenient(std::string_view text);

}  // namespace ombrel
