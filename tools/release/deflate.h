// Raw DEFLATE (zlib, no header) at the best compression, as delta packages
// store their index, new files and patch blocks.
#pragma once

#include <string>
#include <string_view>

namespace ombrel::release {

std::string deflateRaw(std::string_view bytes);

}  // namespace ombrel::release
