// The back end's few log lines: standard error, each with a timestamp.
#pragma once

#include <string_view>

namespace ombrel {

void logLine(std::string_view text);

}  // namespace ombrel
