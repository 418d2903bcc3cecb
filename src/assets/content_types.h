// The kinds of local file the asset scheme serves: a fixed table from
// lower-cased extension to content type. Nothing outside it is ever served,
// and the type is never guessed from a file's bytes.
#pragma once

#include <string_view>

namespace ombrel {

// The content type for `extension` (with its dot, in any letter case), or
// an empty view when files of that kind are not served.
std::string_view contentTypeFor(std::string_view extension);

}  // namespace ombrel
