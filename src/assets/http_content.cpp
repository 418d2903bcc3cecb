/*
 * Turns a request and the facts about one file into an HTTP response: the whole file, one or
 * several byte ranges, or a bare status. serveContent settles the preconditions first, which may
 * end the work with 412 or 304, then reads the range header, and only then builds the body. The
 * body refers to spans of the file; just the part headings and the error text are bytes in memory.
 * Dates are read by a scanner whose failure flag stays down once cleared, so each parser runs
 * straight through and is checked once at its end. A modification time of 0 means unknown
 * throughout.
 */
#include "assets/http_content.h"

#include <fmt/format.h>
#include <strings.h>

#include <array>
#include <chrono>
#include <limits>
#include <vector>

#include "common/random.h"

namespace ombrel {
namespace {

using shell::BodyPart;
using shell::SchemeRequest;
using shell::SchemeResponse;

// Starts with Sunday because formatHttpDate indexes it with the C weekday number, where Sunday is
// 0.
constexpr std::array<std::string_view, 7> kShortDays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 7> kLongDays{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                    "Thursday", "Friday", "Saturday"};
// Indexed from 0, while the calendar types count months from 1: toTime adds the one and
// formatHttpDate takes it off.
constexpr std::array<std::string_view, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a date text from left to right; any mismatch clears `ok`.
struct Scanner {
  std::string_view rest;
  bool ok = true;

  void literal(std::string_view expected) {
    // After a failure nothing more is consumed, and `ok` is never set again, so callers need not
    // check each step.
    if (ok && rest.starts_with(expected)) rest.remove_prefix(expected.size());
    else ok = false;
  }
  // Exactly `min`..`max` digits.
  int number(size_t min, size_t max) {
    size_t n = 0;
    int value = 0;
    while (ok && n < max && n < rest.size() && isDigit(rest[n])) value = value * 10 + (rest[n++] - '0');
    // Too few digits is a failure. Digits beyond `max` are left in `rest`, where the next literal
    // fails on them.
    if (n < min) ok = false;
    rest.remove_prefix(ok ? n : 0);
    return value;
  }
  // The index of the name in `names` that the text continues with.
  template <size_t N>
  int name(const std::array<std::string_view, N>& names) {
    // The first match wins, which is sound because no name in a table is the beginning of another
    // in it.
    for (size_t i = 0; ok && i < N; ++i)
      if (rest.starts_with(names[i])) {
        rest.remove_prefix(names[i].size());
        return static_cast<int>(i);
      }
    ok = false;
    return 0;
  }
  void clock(int& hour, int& minute, int& second) {
    hour = number(2, 2);
    literal(":");
    minute = number(2, 2);
    literal(":");
    second = number(2, 2);
  }
};

// The single check for all three date forms: the scan must have succeeded and used up the whole
// text, and the fields must form a real date and time, so 31 April or an hour of 24 gives none.
// `month` counts from 0.
std::optional<time_t> toTime(const Scanner& scan, int year, int month, int day, int hour, int minute, int second) {
  using namespace std::chrono;
  if (!scan.ok || !scan.rest.empty()) return std::nullopt;
  const year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month + 1)),
                            std::chrono::day(static_cast<unsigned>(day))};
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  const auto days = sys_days(date).time_since_epoch().count();
  // Sun, 06 Nov 1994 08:49:37 is day 9075 since 1970, so 9075 * 86400 + 31777 = 784111777.
  // Widening to time_t first keeps the products from overflowing an int.
  return static_cast<time_t>(days) * 86400 + time_t{hour} * 3600 + time_t{minute} * 60 + second;
}

// "Sun, 06 Nov 1994 08:49:37 GMT"
std::optional<time_t> parseFixdate(std::string_view text) {
  Scanner scan{text};
  int hour = 0, minute = 0, second = 0;
  scan.name(kShortDays);
  scan.literal(", ");
  int day = scan.number(2, 2);
  scan.literal(" ");
  int month = scan.name(kMonths);
  scan.literal(" ");
  int year = scan.number(4, 4);
  scan.literal(" ");
  scan.clock(hour, minute, second);
  scan.literal(" GMT");
  return toTime(scan, year, month, day, hour, minute, second);
}

// "Sunday, 06-Nov-94 08:49:37 GMT"; a two-digit year below 69 is in the 2000s.
std::optional<time_t> parseRfc850(std::string_view text) {
  Scanner scan{text};
  int hour = 0, minute = 0, second = 0;
  scan.name(kLongDays);
  scan.literal(", ");
  int day = scan.number(2, 2);
  scan.literal("-");
  int month = scan.name(kMonths);
  scan.literal("-");
  int year = scan.number(2, 2);
  // 94 becomes 1994 and 68 becomes 2068. A failed scan also passes through here with some year,
  // but toTime rejects it by `ok`.
  year += year < 69 ? 2000 : 1900;
  scan.literal(" ");
  scan.clock(hour, minute, second);
  scan.literal(" GMT");
  return toTime(scan, year, month, day, hour, minute, second);
}

// "Sun Nov  6 08:49:37 1994"
std::optional<time_t> parseAsctime(std::string_view text) {
  Scanner scan{text};
  int hour = 0, minute = 0, second = 0;
  scan.name(kShortDays);
  scan.literal(" ");
  int month = scan.name(kMonths);
  scan.literal(" ");
  // A day below 10 is padded with a second space, which has to go before the digits are read.
  if (scan.rest.starts_with(' ')) scan.rest.remove_prefix(1);
  int day = scan.number(1, 2);
  scan.literal(" ");
  scan.clock(hour, minute, second);
  scan.literal(" ");
  int year = scan.number(4, 4);
  return toTime(scan, year, month, day, hour, minute, second);
}

// None means the header gives no verdict, which lets the caller fall back to the matching date
// header; False is what stops the normal response.
enum class Condition { None, True, False };

// Splits at commas, trims each item and drops empty ones, so "a, ,b" gives two. The items are
// views into `value`, whose storage must outlive them.
std::vector<std::string_view> listItems(std::string_view value) {
  std::vector<std::string_view> items;
  size_t start = 0;
  for (;;) {
    size_t comma = value.find(',', start);
    // Without a further comma the length computed here is far too large, and substr cuts it to the
    // rest of the text.
    std::string_view item = trim(value.substr(start, comma - start));
    if (!item.empty()) items.push_back(item);
    if (comma == std::string_view::npos) return items;
    start = comma + 1;
  }
}

// Served files carry no entity tag, so an If-Match holds only for "*".
Condition ifMatch(const SchemeRequest& request) {
  std::string value = request.header("If-Match");
  if (value.empty()) return Condition::None;
  for (std::string_view item : listItems(value))
    if (item == "*") return Condition::True;
  // A header that lists only entity tags ends here, and serveContent answers it with 412.
  return Condition::False;
}

// Likewise an If-None-Match fails only for "*".
Condition ifNoneMatch(const SchemeRequest& request) {
  std::string value = request.header("If-None-Match");
  if (value.empty()) return Condition::None;
  for (std::string_view item : listItems(value))
    if (item == "*") return Condition::False;
  return Condition::True;
}

// Whether the file changed after the date in `header`. Last-Modified
// carries whole seconds, so the comparison is in whole seconds. None when
// the header is absent or unreadable, or the modification time unknown.
std::optional<bool> modifiedAfter(const SchemeRequest& request, std::string_view header, time_t modified) {
  std::string value = request.header(header);
  if (value.empty() || modified == 0) return std::nullopt;
  std::optional<time_t> date = parseHttpDate(value);
  if (!date) return std::nullopt;
  // Equal times count as not changed, so a client sending back the Last-Modified it was given gets
  // a 304.
  return modified > *date;
}

// Carries a missing answer over as None, so that an unreadable date is ignored rather than taken
// as a failed condition.
Condition condition(std::optional<bool> holds) {
  if (!holds) return Condition::None;
  return *holds ? Condition::True : Condition::False;
}

// A range request is honoured only while the validator it names still holds:
// an entity tag never does, a date must equal the modification time.
bool ifRangeHolds(const SchemeRequest& request, time_t modified) {
  const std::string header = request.header("If-Range");
  std::string_view value = trim(header);
  if (value.empty()) return true;
  if (value.starts_with('"') || value.starts_with("W/\"") || modified == 0) return false;
  std::optional<time_t> date = parseHttpDate(value);
  // Equality, not order: a file with an older time than the one named is a different version too,
  // and its ranges must not be joined to the client's earlier bytes.
  return date && *date == modified;
}

// Holds a start and a count, whereas the header names an inclusive last byte: "0-499" becomes
// start 0, length 500.
struct ByteRange {
  off_t start = 0;
  off_t length = 0;
};

// Parts promises at least one entry in `ranges`. Whole also covers a header that is ignored, and
// serveContent answers both Unsatisfiable and Invalid with 416.
enum class RangeResult { Whole, Parts, Unsatisfiable, Invalid };

// Digits only, saturating far beyond any file size; none when empty or not digits.
std::optional<off_t> position(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  // A sixteenth of the maximum leaves room for the next step, as ten times the cap plus a digit
  // still fits in off_t.
  constexpr off_t kCap = std::numeric_limits<off_t>::max() / 16;
  off_t value = 0;
  for (char c : digits) {
    if (!isDigit(c)) return std::nullopt;
    value = std::min<off_t>(kCap, value * 10 + (c - '0'));
  }
  return value;
}

// Appends the satisfiable ranges in header order. For a file of 1000 bytes, "bytes=0-499,-200"
// gives start 0, length 500 and start 800, length 200. One malformed item makes the whole header
// Invalid, even if earlier items were already appended, so `ranges` counts only when the result is
// Parts.
RangeResult parseRanges(std::string_view header, off_t size, std::vector<ByteRange>& ranges) {
  size_t equals = header.find('=');
  if (equals == std::string_view::npos) return RangeResult::Invalid;
  std::string_view unit = trim(header.substr(0, equals));
  // A range unit other than bytes is not understood, so the header is ignored.
  if (unit.size() != 5 || strncasecmp(unit.data(), "bytes", 5) != 0) return RangeResult::Whole;
  bool missed = false;
  for (std::string_view item : listItems(header.substr(equals + 1))) {
    size_t dash = item.find('-');
    if (dash == std::string_view::npos) return RangeResult::Invalid;
    std::string_view first = trim(item.substr(0, dash));
    std::string_view last = trim(item.substr(dash + 1));
    ByteRange range;
    if (first.empty()) {
      // "-N": the last N bytes.
      std::optional<off_t> count = position(last);
      if (!count) return RangeResult::Invalid;
      // Asking for more than the file holds gives all of it: "-5000" of 1000 bytes is start 0,
      // length 1000.
      range.length = std::min(*count, size);
      range.start = size - range.length;
    } else {
      std::optional<off_t> start = position(first);
      if (!start) return RangeResult::Invalid;
      range.start = *start;
      if (last.empty()) {
        range.length = size - range.start;
      } else {
        std::optional<off_t> end = position(last);
        if (!end || *end < *start) return RangeResult::Invalid;
        // An end past the file is cut to its last byte: "990-2000" of 1000 bytes leaves 10 bytes.
        range.length = std::min(*end, size - 1) - range.start + 1;
      }
    }
    // Catches "1000-" of 1000 bytes as well as "-0". Such items are dropped, and matter only when
    // no other range is left.
    if (range.start >= size || range.length <= 0) {
      missed = true;
      continue;
    }
    ranges.push_back(range);
  }
  if (!ranges.empty()) return RangeResult::Parts;
  return missed ? RangeResult::Unsatisfiable : RangeResult::Whole;
}

std::string contentRange(const ByteRange& range, off_t size) {
  return fmt::format("bytes {}-{}/{}", range.start, range.start + range.length - 1, size);
}

// Reads nothing; the part only records which span of the file belongs to the body.
BodyPart slice(const FileContent& content, off_t start, off_t length) {
  return BodyPart{.file = content.file, .offset = start, .length = length};
}

}  // namespace

// The inverse of parseFixdate: 784111777 gives "Sun, 06 Nov 1994 08:49:37 GMT".
std::string formatHttpDate(time_t time) {
  using namespace std::chrono;
  const sys_seconds point{seconds(time)};
  // Rounds down rather than towards zero, so a time before 1970 keeps its own day and a clock that
  // is not negative: -1 is 23:59:59 on 31 Dec 1969.
  const sys_days day = floor<days>(point);
  const year_month_day date{day};
  const hh_mm_ss clock{point - day};
  return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT", kShortDays[weekday(day).c_encoding()],
                     static_cast<unsigned>(date.day()), kMonths[static_cast<unsigned>(date.month()) - 1],
                     static_cast<int>(date.year()), clock.hours().count(), clock.minutes().count(),
                     clock.seconds().count());
}

// At most one form can match, so the order of the attempts does not change the result: "Sunday, "
// fails the first parser, which wants a comma right after "Sun".
std::optional<time_t> parseHttpDate(std::string_view text) {
  text = trim(text);
  if (auto time = parseFixdate(text)) return time;
  if (auto time = parseRfc850(text)) return time;
  return parseAsctime(text);
}

void serveContent(const SchemeRequest& request, const FileContent& content, SchemeResponse& response) {
  if (content.modified != 0) response.setHeader("Last-Modified", formatHttpDate(content.modified));

  // Preconditions, in the order HTTP prescribes: If-Match, else
  // If-Unmodified-Since; then If-None-Match, else If-Modified-Since.
  Condition unchanged = ifMatch(request);
  if (unchanged == Condition::None) {
    std::optional<bool> after = modifiedAfter(request, "If-Unmodified-Since", content.modified);
    // "Changed after" is turned into "unchanged", and the missing case is kept apart: negating it
    // as a plain bool would invent a verdict.
    unchanged = condition(after ? std::optional<bool>(!*after) : std::nullopt);
  }
  if (unchanged == Condition::False) {
    response.status = 412;
    return;
  }
  Condition changed = ifNoneMatch(request);
  // A file that was not modified after the date yields False, and so the 304 below.
  if (changed == Condition::None) changed = condition(modifiedAfter(request, "If-Modified-Since", content.modified));
  if (changed == Condition::False) {
    // A 304 carries the validator but no description of a body.
    response.status = 304;
    return;
  }

  std::vector<ByteRange> ranges;
  RangeResult result = RangeResult::Whole;
  std::string rangeHeader = request.header("Range");
  // When If-Range no longer holds, the range header is left unread and the client gets the whole
  // current file.
  if (!rangeHeader.empty() && ifRangeHolds(request, content.modified))
    result = parseRanges(rangeHeader, content.size, ranges);
  // An empty file has no range to miss; it is sent whole (and empty).
  if (result == RangeResult::Unsatisfiable && content.size == 0) result = RangeResult::Whole;
  if (result == RangeResult::Unsatisfiable || result == RangeResult::Invalid) {
    response.status = 416;
    // The star stands in place of a range and the number tells the client the real size, from
    // which it can ask again.
    response.setHeader("Content-Range", fmt::format("bytes */{}", content.size));
    response.setHeader("Content-Type", "text/plain; charset=utf-8");
    response.body.push_back(BodyPart{.bytes = "416 requested range not satisfiable\n"});
    return;
  }
  // Ranges that ask for more bytes in total than the file holds (overlapping
  // ones) would only multiply the response; the file is sent once, whole.
  off_t requested = 0;
  // For a file of 1000 bytes, "0-599,400-999" adds up to 1200 and so is answered with the whole
  // file.
  for (const ByteRange& range : ranges) requested += range.length;
  if (requested > content.size) result = RangeResult::Whole;

  response.setHeader("Accept-Ranges", "bytes");
  // Tested before the number of ranges, because `ranges` is still filled when their total was too
  // large.
  if (result == RangeResult::Whole) {
    response.status = 200;
    response.setHeader("Content-Type", std::string(content.contentType));
    if (content.size > 0) response.body.push_back(slice(content, 0, content.size));
  } else if (ranges.size() == 1) {
    response.status = 206;
    response.setHeader("Content-Type", std::string(content.contentType));
    response.setHeader("Content-Range", contentRange(ranges.front(), content.size));
    response.body.push_back(slice(content, ranges.front().start, ranges.front().length));
  } else {
    response.status = 206;
    // The same string has to appear in the header, before each part and in the closing line, so it
    // is made once per response.
    const std::string boundary = randomSuffix(32);
    response.setHeader("Content-Type", "multipart/byteranges; boundary=" + boundary);
    for (size_t i = 0; i < ranges.size(); ++i) {
      // The line break before a delimiter belongs to the delimiter and not to the preceding part's
      // bytes, which is why the first heading has none.
      std::string head = fmt::format("{}--{}\r\nContent-Range: {}\r\nContent-Type: {}\r\n\r\n", i == 0 ? "" : "\r\n",
                                     boundary, contentRange(ranges[i], content.size), content.contentType);
      response.body.push_back(BodyPart{.bytes = std::move(head)});
      response.body.push_back(slice(content, ranges[i].start, ranges[i].length));
    }
    response.body.push_back(BodyPart{.bytes = fmt::format("\r\n--{}--\r\n", boundary)});
  }
  // Set last, when the body is complete, because in the multipart case the length includes the
  // headings and the closing line as well as the file's bytes.
  response.setHeader("Content-Length", std::to_string(response.bodyLength()));
}

}  // namespace ombrel
