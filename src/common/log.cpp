/*
 * Writes one line to standard error, stamped with the local time cut to whole seconds, and adds
 * the line break itself.
 */
#include "common/log.h"

#include <fmt/chrono.h>
#include <fmt/core.h>

#include <chrono>
#include <cstdio>

namespace ombrel {

void logLine(std::string_view text) {
  auto now = std::chrono::system_clock::now();
  auto seconds = std::chrono::time_point_cast<std::chrono::seconds>(now);
  fmt::print(stderr, "{:%Y/%m/%d %H:%M:%S} {}\n", fmt::localtime(std::chrono::system_clock::to_time_t(seconds)), text);
}

}  // namespace ombrel
