// A long document's text cut for its way into the page: the leading piece
// and the rest join to the text, the cut falls after a line or between
// characters, and anything short or not a document is left alone.
#include <gtest/gtest.h>

#include <string>

#include "shell/document_lead.h"

namespace ombrel::shell {
namespace {

TEST(DocumentLead, CutsAfterTheLastLineOrBeforeACharactersFirstByte) {
  struct Case {
    const char* what;
    std::string text;
    size_t bytes;
    size_t end;
  };
  const std::string chinese = "中文";  // two characters of three bytes each
  const Case cases[] = {
      {"after the last line feed within the piece", "ab\ncd\nefgh", 8, 6},
      {"a line feed just before the limit", "abc\ndefg", 4, 4},
      {"no line feed late enough: at the limit", "a\nbcdefghij", 8, 8},
      {"no line feed at all", "abcdefghij", 8, 8},
      {"inside a character: before its first byte", "ab" + chinese + chinese, 6, 5},
      {"right after a character", "ab" + chinese + chinese, 5, 5},
      {"a text no longer than the piece is whole", "abc", 8, 3},
  };
  for (const auto& c : cases) EXPECT_EQ(leadEnd(c.text, c.bytes), c.end) << c.what;
}

TEST(DocumentLead, TakesTheLeadingPieceOfALongTextAndLeavesTheRestMarked) {
  std::string text;
  for (int line = 0; text.size() < 5000; ++line) text += "第" + std::to_string(line) + "行 line\n";
  Json document{{"revision", 7}, {"path", "/tmp/a.md"}, {"markdown", text}, {"watching", true}};
  auto lead = takeLead(document, 4096, 1024);
  ASSERT_TRUE(lead.has_value());
  const auto& piece = (*lead)["markdown"].get_ref<const std::string&>();
  const auto& rest = document["markdown"].get_ref<const std::string&>();
  EXPECT_EQ(piece + rest, text);
  EXPECT_LE(piece.size(), 1024u);
  EXPECT_TRUE(piece.ends_with('\n'));
  // The piece's document keeps every other field; only the rest is marked.
  EXPECT_EQ((*lead)["revision"], 7);
  EXPECT_EQ((*lead)["path"], "/tmp/a.md");
  EXPECT_EQ((*lead)["watching"], true);
  EXPECT_FALSE(lead->contains("afterLead"));
  EXPECT_EQ(document["afterLead"], true);
  EXPECT_EQ(document["revision"], 7);
}

TEST(DocumentLead, CutsTheRestIntoPiecesThatCoverItExactly) {
  std::string text;
  for (int line = 0; text.size() < 20000; ++line)
    text += (line % 7 ? "一行中文，" : "a longer line of English words ") + std::to_string(line) + "\n";
  // And a last stretch without line feeds, cut between characters.
  for (int i = 0; i < 3000; ++i) text += "字";
  const size_t lead = leadEnd(text, 1000);
  std::string joined = text.substr(0, lead);
  size_t pieces = 0;
  for (size_t at = lead; at < text.size(); ++pieces) {
    const size_t end = pieceEnd(text, at, 1000);
    ASSERT_GT(end, at);
    ASSERT_LE(end - at, 1000u);
    // Each piece decodes on its own: it begins with a character's first byte.
    EXPECT_NE(static_cast<unsigned char>(text[at]) & 0xC0, 0x80);
    joined += text.substr(at, end - at);
    at = end;
  }
  EXPECT_EQ(joined, text);
  EXPECT_GT(pieces, 25u);
  EXPECT_EQ(pieceEnd(text, text.size(), 1000), text.size());
}

TEST(DocumentLead, LeavesShortTextsAndOtherValuesAlone) {
  const Json untouched[] = {
      Json{{"revision", 1}, {"markdown", std::string(4096, 'x')}},
      Json{{"revision", 1}, {"markdown", nullptr}},
      Json{{"markdown", std::string(5000, 'x')}},
      Json("a notice"),
      Json{{"revision", 1}, {"markdown", 5}},
  };
  for (const auto& value : untouched) {
    Json copy = value;
    EXPECT_FALSE(takeLead(copy, 4096, 1024).has_value()) << value.dump().substr(0, 60);
    EXPECT_EQ(copy, value);
  }
}

}  // namespace
}  // namespace ombrel::shell
