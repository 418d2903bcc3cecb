// The preferences file "preferences.json" in the per-user data folder: one
// JSON object whose only key the program reads is "background" (bool),
// which keeps background mode across runs. A missing file, or an object
// without the key, means background mode on. The file is replaced
// atomically whenever it is written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/error.h"

namespace ombrel::desktop {

inline constexpr const char* kPreferencesFile = "preferences.json";
// The file is a few bytes long; nothing longer than this is read, so that a
// huge or endless file in its place cannot exhaust memory.
inline constexpr size_t kPreferencesReadLimit = size_t{64} * 1024;

// The background flag of the file's text; the decoder's message on failure.
Result<bool> decodePreferences(std::string_view text);
// {"background":true} or {"background":false}, without a line break.
std::string encodePreferences(bool background);

// The background flag stored at `path`: true when the file does not exist;
// the reading or decoding error otherwise.
Result<bool> readPreferences(const std::string& path);
// Stores `background` at `path`, creating its folder (owner-only) when
// missing; a failure leaves the previous file as it was.
Status writePreferences(const std::string& path, bool background);

}  // namespace ombrel::desktop
