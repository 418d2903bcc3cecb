// Custom URL schemes: an HTTP-style request reaches a handler on a
// background thread, and its response is streamed back to the page.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/fd.h"

namespace ombrel::shell {

struct SchemeRequest {
  std::string method;
  std::string url;
  std::string path;  // the URL's path, percent-decoded
  std::vector<std::pair<std::string, std::string>> headers;

  // The first header of that name, compared without regard to case; empty if absent.
  std::string header(std::string_view name) const;
};

// One piece of a response body: literal bytes, or a slice of an open file
// that the shell streams without reading it whole.
struct BodyPart {
  std::string bytes;
  std::shared_ptr<UniqueFd> file;
  off_t offset = 0;
  off_t length = 0;
};

struct SchemeResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<BodyPart> body;

  void setHeader(std::string name, std::string value);
  std::string header(std::string_view name) const;
  // The body's length in bytes.
  off_t bodyLength() const;
};

using SchemeHandler = std::function<SchemeResponse(const SchemeRequest&)>;

}  // namespace ombrel::shell
