#include "desktop/tray_icon.h"

#include "desktop/png.h"

namespace ombrel::desktop {
namespace {

// Whether the pixel at (x, y), counted from the top left, is painted: the
// two-pixel outline of a 24 by 22 rectangle with a two-pixel line down its
// middle.
bool painted(int x, int y) {
  if (x < 4 || x > 27 || y < 5 || y > 26) return false;
  return x < 6 || x > 25 || x == 15 || x == 16 || y < 7 || y > 24;
}

}  // namespace

Result<std::string> trayIcon() {
  std::string rgba(size_t(kTrayIconSize) * kTrayIconSize * 4, '\0');
  for (int y = 0; y < kTrayIconSize; ++y)
    for (int x = 0; x < kTrayIconSize; ++x) {
      if (!painted(x, y)) continue;
      char* pixel = rgba.data() + (size_t(y) * kTrayIconSize + size_t(x)) * 4;
      pixel[0] = char(92);
      pixel[1] = char(112);
      pixel[2] = char(81);
      pixel[3] = char(255);
    }
  return encodePng(kTrayIconSize, kTrayIconSize, rgba);
}

}  // namespace ombrel::desktop
