// The command table decoder: any text either decodes into commands with
// non-empty fields and unique ids, or is refused with a message.
#include <set>

#include "fixture.h"
#include "shortcuts/command_table.h"

using namespace ombrel;
using ombrel::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto table = shortcuts::decodeCommands(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!table) {
    require(!table.error().text().empty(), "a refusal without a message");
    return 0;
  }
  std::set<std::string> ids;
  for (const shortcuts::ShortcutCommand& command : *table) {
    require(!command.id.empty() && !command.label.empty() && !command.group.empty() && !command.key.empty(),
            "a command with an empty field");
    require(ids.insert(command.id).second, "two commands with one id");
  }
  return 0;
}
