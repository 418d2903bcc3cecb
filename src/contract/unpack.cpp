/*
 * Checks the arguments of a page call and turns a mismatch into an invalid-arguments error that
 * names the call. expectCount has to succeed first, because the typed readers index the array
 * without checking its bounds. Each reader then tests the JSON type before it reads the value, and
 * mistyped words the refusal.
 */
#include "contract/unpack.h"

#include <fmt/format.h>

#include <limits>

#include "contract/error_kinds.h"

namespace ombrel::contract {
namespace {

constexpr const char* kInvalid = "调用参数无效";

// What the page sent instead, in the words of the message.
std::string_view describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string: return "文本";
    case Json::value_t::boolean: return "布尔值";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "整数";
    case Json::value_t::number_float: return "小数";
    case Json::value_t::null: return "null";
    case Json::value_t::array: return "数组";
    case Json::value_t::object: return "对象";
    default: return "未知值";
  }
}

// The position is shown counting from one, so index 0 is reported as parameter 1.
std::unexpected<Error> mistyped(const Json& value, std::string_view call, size_t index, std::string_view name,
                                std::string_view expected) {
  return fail(kinds::kInvalidArguments, fmt::format("{}：{} 的第 {} 个参数 {} 应为{}，收到{}", kInvalid, call,
                                                    index + 1, name, expected, describe(value)));
}

}  // namespace

Status expectCount(const Json& args, std::string_view call, size_t count) {
  // This test comes before the size comparison because size() also answers for values that are not
  // arrays: an object gives its number of members and a plain text gives 1.
  if (!args.is_array())
    return fail(kinds::kInvalidArguments, fmt::format("{}：{} 的参数应为数组，收到{}", kInvalid, call, describe(args)));
  if (args.size() != count)
    return fail(kinds::kInvalidArguments,
                fmt::format("{}：{} 需要 {} 个参数，收到 {} 个", kInvalid, call, count, args.size()));
  return {};
}

Result<const std::string*> textArgument(const Json& args, std::string_view call, size_t index, std::string_view name) {
  const Json& value = args[index];
  if (!value.is_string()) return mistyped(value, call, index, name, "文本");
  // The pointer leads into `args`, so it is valid only while that value lives and stays unchanged.
  return &value.get_ref<const std::string&>();
}

Result<bool> flagArgument(const Json& args, std::string_view call, size_t index, std::string_view name) {
  const Json& value = args[index];
  if (!value.is_boolean()) return mistyped(value, call, index, name, "布尔值");
  return value.get<bool>();
}

Result<int64_t> integerArgument(const Json& args, std::string_view call, size_t index, std::string_view name) {
  const Json& value = args[index];
  // Unsigned values go first because is_number_integer() is true for them too, and reading one
  // above 9223372036854775807 as int64_t would wrap to a negative number. A floating-point value
  // fails both tests, even 3.0.
  if (value.is_number_unsigned()) {
    if (value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      return mistyped(value, call, index, name, "64 位以内的整数");
    return static_cast<int64_t>(value.get<uint64_t>());
  }
  if (!value.is_number_integer()) return mistyped(value, call, index, name, "整数");
  return value.get<int64_t>();
}

}  // namespace ombrel::contract
