// The rules the generated page-call registration (contract/page_calls.cpp)
// applies to every call: the argument list must be an array of exactly the
// declared length, each argument of its declared type, and a failure says
// which call and which argument, with the kind invalid-arguments, before any
// of the back end runs. Also the encoding of each result type as JSON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/error.h"

namespace ombrel::contract {

using Json = nlohmann::json;

// `call` is the call's full name, as in "Reader.Save".
Status expectCount(const Json& args, std::string_view call, size_t count);
// Text is handed on where it lies in the arguments, never copied: a save
// carries up to 8 MiB of it.
Result<const std::string*> textArgument(const Json& args, std::string_view call, size_t index, std::string_view name);
Result<bool> flagArgument(const Json& args, std::string_view call, size_t index, std::string_view name);
// A whole number that fits 64 bits; a fraction or a larger number is refused.
Result<int64_t> integerArgument(const Json& args, std::string_view call, size_t index, std::string_view name);

// A result as the page receives it: an absent record is null, nothing is null.
template <typename T>
Json encode(const std::shared_ptr<const T>& value) {
  return value ? Json(*value) : Json(nullptr);
}
template <typename T>
Json encode(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}
template <typename T>
Json encode(const T& value) {
  return Json(value);
}

inline Result<Json> answer(const Status& status) {
  if (!status) return fail(status.error());
  return Json(nullptr);
}
template <typename T>
Result<Json> answer(const Result<T>& result) {
  if (!result) return fail(result.error());
  return encode(*result);
}
template <typename T>
Result<Json> answer(const T& value) {
  return encode(value);
}

}  // namespace ombrel::contract
