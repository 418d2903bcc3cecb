/*
 * Turns the JSON text of the shortcut list into checked entries and keeps the built-in list,
 * decoded on first use, for the rest of the run. Decoding stops at the first fault and names the
 * entry by its position counted from one, so a caller gets the whole table or an error.
 */
#include "shortcuts/command_table.h"

#include <set>

#include <nlohmann/json.hpp>

#include "shell/accelerator.h"

namespace ombrel::shortcuts {

Result<std::vector<ShortcutCommand>> decodeCommands(std::string_view text) {
  using Json = nlohmann::json;
  // The last argument turns exceptions off: malformed text yields a discarded value, which the
  // next line tests.
  Json table = Json::parse(text.begin(), text.end(), nullptr, false);
  if (table.is_discarded()) return fail("the command table is not valid JSON");
  if (!table.is_array()) return fail("the command table is not a JSON array");
  std::vector<ShortcutCommand> commands;
  std::set<std::string> ids;
  for (size_t index = 0; index < table.size(); ++index) {
    const Json& entry = table[index];
    std::string where = "command " + std::to_string(index + 1);
    if (!entry.is_object()) return fail(where + " is not an object");
    ShortcutCommand command;
    // Each name is paired with a pointer to the member it fills; other members of the entry are
    // ignored.
    for (auto [name, field] : {std::pair{"id", &command.id}, std::pair{"label", &command.label},
                               std::pair{"group", &command.group}, std::pair{"key", &command.key}}) {
      auto found = entry.find(name);
      if (found == entry.end()) return fail(where + " lacks \"" + name + "\"");
      if (!found->is_string() || found->get_ref<const std::string&>().empty())
        return fail(where + ": \"" + name + "\" is not a non-empty text");
      *field = found->get<std::string>();
    }
    // Only ids must differ; two commands with the same key pass.
    if (!ids.insert(command.id).second) return fail(where + ": the id \"" + command.id + "\" is used twice");
    if (auto key = shell::parseAccelerator(command.key); !key) return fail(where + ": " + key.error().text());
    commands.push_back(std::move(command));
  }
  return commands;
}

const std::vector<ShortcutCommand>& commands() {
  // The build decoded this very text with this very function and stops on
  // any failure, so the table here always decodes.
  static const std::vector<ShortcutCommand> table =
      decodeCommands(kCommandTableSource).value_or(std::vector<ShortcutCommand>{});
  return table;
}

}  // namespace ombrel::shortcuts
