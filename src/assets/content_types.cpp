#include "assets/content_types.h"

#include <array>
#include <string>
#include <utility>

namespace ombrel {
namespace {

// Fixed when the program is built and only read afterwards, so requests on
// any thread may consult it without a lock.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kContentTypes{{
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".svg", "image/svg+xml"},
    {".avif", "image/avif"},
    {".ico", "image/x-icon"},
}};

}  // namespace

std::string_view contentTypeFor(std::string_view extension) {
  std::string lowered(extension);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const auto& [key, type] : kContentTypes)
    if (key == lowered) return type;
  return {};
}

}  // namespace ombrel
