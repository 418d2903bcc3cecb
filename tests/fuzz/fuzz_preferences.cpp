// The preferences reader: any text in "preferences.json" either gives the
// background flag or is refused with the decoder's message; the reader
// agrees with a plain JSON reading of the file on what the flag is.
#include <nlohmann/json.hpp>

#include "desktop/preferences.h"
#include "fixture.h"

using namespace ombrel;
using ombrel::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Result<bool> background = desktop::decodePreferences(text);
  if (!background) {
    require(!background.error().text().empty(), "a refusal without a message");
    return 0;
  }
  // An object whose "background" is a bool means that value; one without
  // the key means true.
  const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_object()) {
    const auto found = json.find("background");
    if (found == json.end()) require(*background, "a file without the key did not mean true");
    else if (found->is_boolean()) require(*background == found->get<bool>(), "the flag differs from the file");
  }
  for (bool value : {false, true})
    require(desktop::decodePreferences(desktop::encodePreferences(value)) == value,
            "a written flag reads back different");
  return 0;
}
