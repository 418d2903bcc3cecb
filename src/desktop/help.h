// The two informational arguments, "--help" (or "-h") and "--version":
// the text the program prints for them before it starts any window. Every
// other argument is left to the document-path rules of arguments.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel::desktop {

// The text to print and exit with when `arguments` (without the program
// name) hold an informational argument, the first one deciding; none
// otherwise. A document path never takes this form: it would need a
// Markdown extension.
std::optional<std::string> informationText(const std::vector<std::string>& arguments, std::string_view version);

}  // namespace ombrel::desktop
