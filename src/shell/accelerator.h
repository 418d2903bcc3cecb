// Keyboard accelerators in the shell's notation: modifiers ("CmdOrCtrl",
// "Ctrl", "Shift", "Alt") and then one key, joined by "+", such as
// "CmdOrCtrl+Shift+O". The command table and the menus are written in it;
// the toolkit turns the parsed form into its own key codes.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"

namespace ombrel::shell {

struct Accelerator {
  // "CmdOrCtrl" is the Control key on this platform.
  bool control = false;
  bool shift = false;
  bool alt = false;
  // One printable ASCII character other than "+" (letters as written, such
  // as "O"), "Plus", or a function key "F1" to "F24".
  std::string key;
};

Result<Accelerator> parseAccelerator(std::string_view text);

}  // namespace ombrel::shell
