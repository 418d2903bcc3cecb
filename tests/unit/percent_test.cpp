// Percent-decoding, strict and lenient, on one table of texts.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/percent.h"

namespace ombrel {
namespace {

TEST(Percent, DecodesWholeEscapesStrictlyOrLeniently) {
  const struct {
    std::string text;
    std::optional<std::string> strict;
    std::string lenient;
  } cases[] = {
      {"", "", ""},
      {"plain.md", "plain.md", "plain.md"},
      {"my%20notes.md", "my notes.md", "my notes.md"},
      {"%41%62%7e%7E", "Ab~~", "Ab~~"},
      {"%E7%AC%94%e8%ae%b0", "笔记", "笔记"},
      // One round only: an escaped "%" stays an escape's start.
      {"%2541", "%41", "%41"},
      {"a%00b", std::string("a\0b", 3), std::string("a\0b", 3)},
      // Broken escapes: the strict form fails, the lenient keeps them.
      {"%", std::nullopt, "%"},
      {"100%", std::nullopt, "100%"},
      {"b.md%2", std::nullopt, "b.md%2"},
      {"%zz%41", std::nullopt, "%zzA"},
      {"%4g", std::nullopt, "%4g"},
      {"%%41", std::nullopt, "%A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percentDecode(c.text), c.strict) << c.text;
    EXPECT_EQ(percentDecodeLenient(c.text), c.lenient) << c.text;
  }
}

}  // namespace
}  // namespace ombrel
