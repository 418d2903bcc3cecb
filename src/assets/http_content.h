// Standard HTTP serving of one open regular file for the asset scheme:
// the Last-Modified validator, conditional requests by modification time,
// byte ranges (one range, or several as multipart/byteranges) and the 416
// answer when none can be met. The body only refers to the open file by
// offset and length; the shell streams it from there.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/fd.h"
#include "shell/scheme.h"

namespace ombrel {

struct FileContent {
  std::shared_ptr<UniqueFd> file;
  off_t size = 0;
  time_t modified = 0;  // whole seconds since the epoch; 0 counts as unknown
  std::string_view contentType;
};

// Answers `request` (GET or HEAD) with `content`, adding to the headers
// already in `response`. The body is left in place for HEAD too; the caller
// drops it.
void serveContent(const shell::SchemeRequest& request, const FileContent& content, shell::SchemeResponse& response);

// `time` as an HTTP date in the IMF-fixdate form, "Sun, 06 Nov 1994 08:49:37 GMT".
std::string formatHttpDate(time_t time);
// Reads an HTTP date in any of its three forms: IMF-fixdate, the obsolete
// RFC 850 form ("Sunday, 06-Nov-94 08:49:37 GMT") and the asctime form
// ("Sun Nov  6 08:49:37 1994"); none when it is none of them.
std::optional<time_t> parseHttpDate(std::string_view text);

}  // namespace ombrel
