/*
 * Ranks two version texts by trimming them, splitting them at the first "-" and comparing the
 * cores field by field before the pre-release parts. The work is done on views into the caller's
 * texts. Different spellings can come out equal, such as "v1.02+x" and "1.2".
 */
#include "updater/version.h"

#include <algorithm>

namespace ombrel::updater {
namespace {

std::string_view normalise(std::string_view v) {
  if (v.starts_with('v')) v.remove_prefix(1);
  // Build metadata goes before compareVersions looks for "-", so that the dash in "1.0+a-b" does
  // not start a pre-release part.
  if (auto plus = v.find('+'); plus != std::string_view::npos) v = v.substr(0, plus);
  return v;
}

bool numeric(std::string_view field) {
  return !field.empty() && std::ranges::all_of(field, [](char c) { return c >= '0' && c <= '9'; });
}

// Numbers of any length compare without overflow: leading zeros dropped,
// then the longer one is greater, then digit by digit.
std::strong_ordering compareNumbers(std::string_view a, std::string_view b) {
  auto strip = [](std::string_view s) {
    size_t zeros = s.find_first_not_of('0');
    // Zero of any length becomes the empty text, so "0" and "000" are equal.
    return zeros == std::string_view::npos ? std::string_view{} : s.substr(zeros);
  };
  a = strip(a);
  b = strip(b);
  if (a.size() != b.size()) return a.size() <=> b.size();
  return a.compare(b) <=> 0;
}

// Splits off the field before the next "." and advances past it. An empty
// text has no fields; "1." has the fields "1" and "".
std::string_view nextField(std::string_view& rest, bool& more) {
  size_t dot = rest.find('.');
  std::string_view field = rest.substr(0, dot);
  // After "1." `rest` is empty though one more field is due, so `more`, not emptiness, marks the
  // end.
  if (dot == std::string_view::npos) {
    more = false;
    rest = {};
  } else {
    rest.remove_prefix(dot + 1);
  }
  return field;
}

std::strong_ordering compareFields(std::string_view a, std::string_view b) {
  bool moreA = !a.empty(), moreB = !b.empty();
  while (moreA || moreB) {
    // When the shared fields tie, the text with fewer fields ranks lower: "1.2" comes before
    // "1.2.0".
    if (!moreA) return std::strong_ordering::less;
    if (!moreB) return std::strong_ordering::greater;
    std::string_view fa = nextField(a, moreA), fb = nextField(b, moreB);
    if (fa == fb) continue;
    bool na = numeric(fa), nb = numeric(fb);
    if (na && nb) {
      if (auto order = compareNumbers(fa, fb); order != 0) return order;
      continue;
    }
    // A number ranks below a word, so "1.0-2" comes before "1.0-rc".
    if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
    return fa.compare(fb) <=> 0;
  }
  return std::strong_ordering::equal;
}

}  // namespace

std::strong_ordering compareVersions(std::string_view a, std::string_view b) {
  a = normalise(a);
  b = normalise(b);
  size_t dashA = a.find('-'), dashB = b.find('-');
  std::string_view coreA = a.substr(0, dashA), coreB = b.substr(0, dashB);
  std::string_view preA = dashA == std::string_view::npos ? std::string_view{} : a.substr(dashA + 1);
  std::string_view preB = dashB == std::string_view::npos ? std::string_view{} : b.substr(dashB + 1);
  if (auto order = compareFields(coreA, coreB); order != 0) return order;
  if (preA == preB) return std::strong_ordering::equal;
  // compareFields would rank an empty text lowest, the wrong way round for a release, so both
  // empty cases are settled before it is called.
  if (preA.empty()) return std::strong_ordering::greater;
  if (preB.empty()) return std::strong_ordering::less;
  // By field and not as plain text, so "rc.2" comes before "rc.10".
  return compareFields(preA, preB);
}

}  // namespace ombrel::updater
