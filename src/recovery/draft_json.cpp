#include "recovery/draft_json.h"

#include <nlohmann/json.hpp>

#include "common/data_file.h"

namespace ombrel {
namespace {

using Json = nlohmann::json;

std::string typeError(const char* wanted, const char* found) {
  return std::string("[json.exception.type_error.302] type must be ") + wanted + ", but is " + found;
}

// Collects the draft's fields as the parser reports them. `depth` counts
// open containers; values below the top object are skipped.
class DraftReader {
 public:
  RecoveryDraft draft;
  std::string error;

  bool null() { return scalar("null", true); }
  bool boolean(bool) { return scalar("boolean", false); }
  bool number_integer(Json::number_integer_t) { return scalar("number", false); }
  bool number_unsigned(Json::number_unsigned_t) { return scalar("number", false); }
  bool number_float(Json::number_float_t, const Json::string_t&) { return scalar("number", false); }
  bool binary(Json::binary_t&) { return scalar("binary", false); }
  bool string(Json::string_t& value) {
    if (depth_ == 0) return wrongTop("string");
    if (depth_ == 1 && field_) *field_ = std::move(value);
    return true;
  }
  bool start_object(std::size_t) { return open("object", true); }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open("array", false); }
  bool end_array() { return close(); }
  bool key(Json::string_t& name) {
    if (depth_ == 1) field_ = fieldNamed(name);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    error = shortDecoderError(ex.what());
    return false;
  }

 private:
  std::string* fieldNamed(const std::string& name) {
    if (name == "id") return &draft.id;
    if (name == "name") return &draft.name;
    if (name == "originalPath") return &draft.originalPath;
    if (name == "markdown") return &draft.markdown;
    if (name == "updatedAt") return &draft.updatedAt;
    if (name == "error") return &draft.error;
    return nullptr;
  }
  // A value that is not a string: null leaves a field empty, anything else
  // in a field of the draft is a type error.
  bool scalar(const char* type, bool isNull) {
    if (depth_ == 0) return isNull || wrongTop(type);
    if (depth_ == 1 && field_) {
      if (isNull) {
        field_->clear();
        return true;
      }
      error = typeError("string", type);
      return false;
    }
    return true;
  }
  bool open(const char* type, bool isObject) {
    if (depth_ == 0 && !isObject) return wrongTop(type);
    if (depth_ == 1 && field_) {
      error = typeError("string", type);
      return false;
    }
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
  bool wrongTop(const char* type) {
    error = typeError("object", type);
    return false;
  }

  int depth_ = 0;
  std::string* field_ = nullptr;
};

}  // namespace

std::string encodeDraft(const RecoveryDraft& draft) {
  nlohmann::ordered_json json{
      {"id", draft.id},
      {"name", draft.name},
      {"originalPath", draft.originalPath},
      {"markdown", draft.markdown},
      {"updatedAt", draft.updatedAt},
      {"error", draft.error},
  };
  // A path that is not valid UTF-8 is stored with replacement characters;
  // the text itself is always checked beforehand.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<RecoveryDraft> decodeDraft(std::string_view bytes) {
  DraftReader reader;
  const bool parsed = Json::sax_parse(bytes.begin(), bytes.end(), &reader, nlohmann::json::input_format_t::json,
                                      /*strict=*/false);
  if (!parsed) return fail(reader.error.empty() ? std::string("invalid JSON") : reader.error);
  return std::move(reader.draft);
}

}  // namespace ombrel
