#include "desktop/preferences.h"

#include <cerrno>

#include <nlohmann/json.hpp>

#include "common/atomic_file.h"
#include "common/data_file.h"
#include "common/paths.h"

namespace ombrel::desktop {
namespace {

using Json = nlohmann::json;

// The decoder's own words, without its "[json.exception.…] " tag.
std::string decoderMessage(std::string_view what) {
  if (what.starts_with("[json.exception.")) {
    if (const size_t end = what.find("] "); end != std::string_view::npos) what.remove_prefix(end + 2);
  }
  return std::string(what);
}

}  // namespace

Result<bool> decodePreferences(std::string_view text) {
  Json value;
  try {
    value = Json::parse(text);
  } catch (const Json::exception& error) { return fail(decoderMessage(error.what())); }
  // A null document, like a null value, leaves the default in place.
  if (value.is_null()) return true;
  if (!value.is_object()) return fail(std::string("type must be object, but is ") + value.type_name());
  auto background = value.find("background");
  if (background == value.end() || background->is_null()) return true;
  if (!background->is_boolean())
    return fail(std::string("\"background\": type must be boolean, but is ") + background->type_name());
  return background->get<bool>();
}

std::string encodePreferences(bool background) {
  return background ? R"({"background":true})" : R"({"background":false})";
}

Result<bool> readPreferences(const std::string& path) {
  auto text = readDataFile(path, kPreferencesReadLimit);
  if (!text) {
    if (text.error().systemCode() == ENOENT) return true;
    return fail(text.error());
  }
  // A file cut short by the limit fails to decode like any truncated file.
  return decodePreferences(*text);
}

Status writePreferences(const std::string& path, bool background) {
  TRY(makeFolders(folderAsWritten(path), 0700));
  AtomicFileOptions options;
  options.prefix = ".preferences-";
  options.mode = 0600;
  return atomicReplace(path, encodePreferences(background), options);
}

}  // namespace ombrel::desktop
