// The command table: every keyboard shortcut of the reader with its command
// id, the label and group under which the shortcut list shows it, and its
// key in the shell's accelerator notation. The table is the page's
// "frontend/src/commands.json", checked and compiled into the program at
// build time by the same decoder that reads it at run time. Every id but
// "quit" is a page command sent as "menu-command"; "quit" belongs to the
// application and never reaches the page (browser mode has no quit).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace ombrel::shortcuts {

struct ShortcutCommand {
  std::string id;
  std::string label;
  std::string group;
  std::string key;
};

// Decodes a table: a JSON array of objects, each with the four fields as
// non-empty texts, ids unique, keys valid accelerators.
Result<std::vector<ShortcutCommand>> decodeCommands(std::string_view json);

// The built-in table, decoded once.
const std::vector<ShortcutCommand>& commands();

// The table's text as compiled into the program.
extern const std::string_view kCommandTableSource;

}  // namespace ombrel::shortcuts
