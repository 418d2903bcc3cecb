/*
 * Splits an accelerator text at each "+", reads the parts before the last as modifiers and the
 * last as the key. Matching is case-sensitive. A failure names the offending text in quotes.
 */
#include "shell/accelerator.h"

#include <vector>

namespace ombrel::shell {
namespace {

bool functionKey(std::string_view key) {
  if (key.size() < 2 || key.size() > 3 || key[0] != 'F') return false;
  int number = 0;
  for (char c : key.substr(1)) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  // Leading zeros are refused, so "F1" and "F24" pass while "F01" and "F25" do not.
  return key[1] != '0' && number >= 1 && number <= 24;
}

bool validKey(std::string_view key) {
  if (key.size() == 1) return key[0] > ' ' && key[0] < 0x7f && key[0] != '+';
  return key == "Plus" || functionKey(key);
}

}  // namespace

Result<Accelerator> parseAccelerator(std::string_view text) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    size_t plus = text.find('+', start);
    // Empty parts are kept: "Ctrl++" gives "Ctrl", "" and "", and the empty second part fails as a
    // modifier, so the plus key is written "Plus".
    parts.push_back(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  std::string quoted = "\"" + std::string(text) + "\"";
  Accelerator accelerator;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string_view part = parts[i];
    bool* flag = nullptr;
    if (part == "CmdOrCtrl" || part == "CommandOrControl" || part == "Ctrl" || part == "Control")
      flag = &accelerator.control;
    else if (part == "Shift") flag = &accelerator.shift;
    else if (part == "Alt") flag = &accelerator.alt;
    if (!flag) return fail("unknown modifier \"" + std::string(part) + "\" in " + quoted);
    // Aliases share one flag, so "Ctrl+CmdOrCtrl+S" is refused as well.
    if (*flag) return fail("modifier \"" + std::string(part) + "\" given twice in " + quoted);
    *flag = true;
  }
  if (!validKey(parts.back())) return fail("no valid key at the end of " + quoted);
  accelerator.key = std::string(parts.back());
  return accelerator;
}

}  // namespace ombrel::shell
