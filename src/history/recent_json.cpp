#include "history/recent_json.h"

#include "common/data_file.h"

namespace ombrel {
namespace {

using Json = nlohmann::json;

std::string typeError(const char* wanted, const char* found) {
  return std::string("[json.exception.type_error.302] type must be ") + wanted + ", but is " + found;
}

// Collects entries as the parser reports them. Depth 1 is inside the
// array, depth 2 inside an entry; anything deeper belongs to an unknown key.
class RecentReader {
 public:
  explicit RecentReader(size_t keep) : keep_(keep) {}

  std::vector<RecentDocument> entries;
  std::string error;

  bool null() {
    if (depth_ == 1) return element();
    if (depth_ == 2) {
      field_ = Field::None;
      if (text_) text_->clear();
      if (flag_) *flag_ = false;
    }
    return true;
  }
  bool boolean(bool value) {
    if (depth_ == 2 && field_ == Field::Flag) {
      if (flag_) *flag_ = value;
      return true;
    }
    return scalar("boolean");
  }
  bool number_integer(Json::number_integer_t) { return scalar("number"); }
  bool number_unsigned(Json::number_unsigned_t) { return scalar("number"); }
  bool number_float(Json::number_float_t, const Json::string_t&) { return scalar("number"); }
  bool binary(Json::binary_t&) { return scalar("binary"); }
  bool string(Json::string_t& value) {
    if (depth_ == 2 && field_ == Field::Text) {
      if (text_) *text_ = std::move(value);
      return true;
    }
    return scalar("string");
  }
  bool start_object(std::size_t) {
    if (depth_ == 0) return wrong("array", "object");
    if (depth_ == 1 && !element()) return false;
    if (depth_ == 2 && !fieldAcceptsContainer("object")) return false;
    ++depth_;
    return true;
  }
  bool start_array(std::size_t) {
    if (depth_ == 1) return wrong("object", "array");
    if (depth_ == 2 && !fieldAcceptsContainer("array")) return false;
    ++depth_;
    return true;
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(Json::string_t& name) {
    if (depth_ != 2) return true;
    field_ = name == "path" || name == "name" || name == "openedAt" ? Field::Text
             : name == "missing"                                    ? Field::Flag
                                                                    : Field::None;
    text_ = nullptr;
    flag_ = nullptr;
    if (current_ && field_ == Field::Text)
      text_ = name == "path" ? &current_->path : name == "name" ? &current_->name : &current_->openedAt;
    if (current_ && field_ == Field::Flag) flag_ = &current_->missing;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    error = shortDecoderError(ex.what());
    return false;
  }

 private:
  // A new element of the array: kept while fewer than `keep` are.
  bool element() {
    current_ = nullptr;
    if (entries.size() < keep_) current_ = &entries.emplace_back();
    return true;
  }
  // A scalar where it does not belong: the top (not an array), an element
  // (not an object) or a known key of the other type. Deeper values and
  // unknown keys take anything.
  bool scalar(const char* type) {
    if (depth_ == 0) return wrong("array", type);
    if (depth_ == 1) return wrong("object", type);
    if (depth_ == 2 && fieldType()) return wrong(fieldType(), type);
    return true;
  }
  bool fieldAcceptsContainer(const char* type) { return !fieldType() || wrong(fieldType(), type); }
  // The type the key being read at depth 2 needs, or none for an unknown key.
  const char* fieldType() const {
    return field_ == Field::Text ? "string" : field_ == Field::Flag ? "boolean" : nullptr;
  }
  bool close() {
    --depth_;
    if (depth_ == 1) {
      current_ = nullptr;
      field_ = Field::None;
    }
    return true;
  }
  bool wrong(const char* wanted, const char* found) {
    error = typeError(wanted, found);
    return false;
  }

  size_t keep_;
  int depth_ = 0;
  RecentDocument* current_ = nullptr;
  std::string* text_ = nullptr;
  bool* flag_ = nullptr;
  enum class Field { None, Text, Flag } field_ = Field::None;
};

}  // namespace

void to_json(nlohmann::json& json, const RecentDocument& entry) {
  json = nlohmann::json{
      {"path", entry.path}, {"name", entry.name}, {"openedAt", entry.openedAt}, {"missing", entry.missing}};
}

std::string encodeRecent(const std::vector<RecentDocument>& entries) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const RecentDocument& entry : entries)
    array.push_back(nlohmann::ordered_json{
        {"path", entry.path}, {"name", entry.name}, {"openedAt", entry.openedAt}, {"missing", entry.missing}});
  // A path that is not valid UTF-8 is written with replacement characters.
  return array.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<std::vector<RecentDocument>> decodeRecent(std::string_view bytes, size_t keep) {
  RecentReader reader(keep);
  if (!Json::sax_parse(bytes.begin(), bytes.end(), &reader, Json::input_format_t::json))
    return fail(reader.error.empty() ? std::string("invalid JSON") : reader.error);
  return std::move(reader.entries);
}

}  // namespace ombrel
