// PNG encoding of small RGBA images with straight alpha, for the images the
// program hands to the desktop (the tray icon). Compression is zlib's.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"

namespace ombrel::desktop {

// Encodes `rgba` (width * height pixels, four bytes each, rows from the top,
// alpha not premultiplied) as an 8-bit RGBA PNG without interlacing.
Result<std::string> encodePng(int width, int height, std::string_view rgba);

}  // namespace ombrel::desktop
