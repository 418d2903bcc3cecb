/*
 * Parses a timestamp in one pass from left to right. The small readers share an index and move it
 * only when they succeed, and the first mismatch ends the parse with no result. The fields are
 * then range checked, shifted to UTC by the offset and tested against the span of the result type
 * before the fraction is added.
 */
#include "updater/rfc3339.h"

namespace ombrel::updater {
namespace {

// Reads exactly `count` digits at `at`, advancing it.
bool digits(std::string_view text, size_t& at, int count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (int i = 0; i < count; ++i) {
    char c = text[at + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  at += count;
  return true;
}

bool expect(std::string_view text, size_t& at, char a, char b = 0) {
  if (at >= text.size() || (text[at] != a && (b == 0 || text[at] != b))) return false;
  ++at;
  return true;
}

}  // namespace

std::optional<Timestamp> parseRfc3339(std::string_view text) {
  using namespace std::chrono;
  size_t at = 0;
  int year, month, day, hour, minute, second;
  if (!digits(text, at, 4, year) || !expect(text, at, '-') || !digits(text, at, 2, month) || !expect(text, at, '-') ||
      !digits(text, at, 2, day) || !expect(text, at, 'T', 't') || !digits(text, at, 2, hour) ||
      !expect(text, at, ':') || !digits(text, at, 2, minute) || !expect(text, at, ':') || !digits(text, at, 2, second))
    return std::nullopt;
  year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                      std::chrono::day(static_cast<unsigned>(day))};
  // The calendar check refuses dates such as 30 February, and second 60, a leap second, is refused
  // too.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;

  nanoseconds fraction{0};
  if (at < text.size() && text[at] == '.') {
    ++at;
    size_t first = at;
    // The first digit counts 100,000,000 nanoseconds and each later one a tenth of the one before,
    // so ".5" adds 500,000,000. After nine digits the scale is 0: further digits are read over but
    // add nothing.
    long long scale = 100'000'000;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      fraction += nanoseconds((text[at] - '0') * scale);
      scale /= 10;
      ++at;
    }
    if (at == first) return std::nullopt;
  }

  minutes offset{0};
  if (expect(text, at, 'Z', 'z')) {
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    int sign = text[at++] == '-' ? -1 : 1;
    int oh, om;
    if (!digits(text, at, 2, oh) || !expect(text, at, ':') || !digits(text, at, 2, om) || oh > 23 || om > 59)
      return std::nullopt;
    // "+08:00" gives 480 minutes, which the subtraction below takes off, so 09:05 there becomes
    // 01:05 UTC.
    offset = minutes(sign * (oh * 60 + om));
  } else {
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;

  // Nanoseconds since 1970 reach only the years 1678 to 2262; a date
  // outside them is valid text but names no instant this type can hold.
  const sys_seconds whole = sys_days(date) + hours(hour) + minutes(minute) + seconds(second) - offset;
  // The test is made in whole seconds, before the narrowing to nanoseconds could overflow. The
  // spare second leaves room for the fraction.
  const auto limit = duration_cast<seconds>(Timestamp::duration::max()) - seconds(1);
  if (whole.time_since_epoch() > limit || whole.time_since_epoch() < -limit) return std::nullopt;
  return time_point_cast<nanoseconds>(whole) + fraction;
}

}  // namespace ombrel::updater
