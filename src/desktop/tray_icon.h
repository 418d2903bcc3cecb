// The tray icon's image: an open book drawn in the program's green on a
// transparent 32 by 32 square, encoded as PNG.
#pragma once

#include <string>

#include "common/error.h"

namespace ombrel::desktop {

inline constexpr int kTrayIconSize = 32;

// The PNG bytes of the icon: painted pixels opaque #5C7051, all others fully
// transparent, alpha not premultiplied.
Result<std::string> trayIcon();

}  // namespace ombrel::desktop
