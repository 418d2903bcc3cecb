// Strict UTF-8 validation of document text: no overlong forms, no
// surrogates, nothing above U+10FFFF, no truncated sequence. Decoding,
// saving and recovery drafts all accept text only through this test.
#pragma once

#include <string_view>

namespace ombrel {

bool validUtf8(std::string_view text);

namespace detail {
// The byte-at-a-time form, used on processors without the vector path and
// as the reference the vector path is checked against.
bool validUtf8Scalar(std::string_view text);
}  // namespace detail

}  // namespace ombrel
