/*
 * Checks how Markdown files are read from disk, read again, turned into JSON for the page and
 * encoded back to bytes, and then compares the vector text code with its byte-at-a-time form. The
 * tests that need files share a fixture: it makes a folder, writes exact bytes into it and returns
 * the path, which goes to readDocument. Tables of cases run through one loop, with a label or the
 * input attached to failures. Some tests change state of the whole process, namely the descriptor
 * limit, the current folder or TZ, and must put it back for the tests that follow. The comparisons
 * at the end take the scalar form as their reference, so it is first checked against a table of
 * known sequences.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "document/document.h"
#include "document/text_scan.h"
#include "document/utf8.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// These messages are compared whole, so rewording one in the reader means changing it here as
// well.
const std::string kWrongExtension = "请选择 Markdown 文件（.md、.markdown、.mdown 或 .mkd）";
const std::string kNotRegular = "请选择普通 Markdown 文件";
const std::string kTooLarge = "文件超过 8 MB，请打开较小的文档";
const std::string kNotUtf8 = "文件不是 UTF-8 编码，请先将文件转换为 UTF-8";
const std::string kBom = "\xEF\xBB\xBF";

// A fresh folder under /tmp for each test, removed afterwards.
class DocumentFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X's, so this has to be a writable array and not
    // a pointer to a literal.
    char name[] = "/tmp/ombrel-document-XXXXXX";
    // A fatal failure here leaves SetUp before folder_ is set, and GoogleTest then skips the test
    // body.
    ASSERT_NE(::mkdtemp(name), nullptr) << std::strerror(errno);
    folder_ = name;
  }
  void TearDown() override {
    std::error_code ignored;
    // The overload with an error code does not throw for a file system error, so a folder that
    // cannot be removed does not fail the test.
    fs::remove_all(folder_, ignored);
  }
  std::string path(const std::string& name) const { return folder_ + "/" + name; }
  std::string write(const std::string& name, const std::string& bytes) const {
    // An existing file of the same name is truncated, which lets a loop reuse one name such as
    // doc.md for all its cases.
    std::ofstream out(path(name), std::ios::binary);
    out << bytes;
    // Closing flushes the buffer, so the check that follows also sees an error that appears only
    // when the bytes reach the disk.
    out.close();
    EXPECT_TRUE(out) << name;
    return path(name);
  }

  std::string folder_;
};

// What follows the last dot has to match as a whole: a.md.txt fails on txt, and a trailing space
// is not trimmed. A bare .md is accepted, although std::filesystem would report no extension for
// that name, so path::extension() alone could not serve here.
TEST(DocumentExtension, AcceptsTheFourMarkdownExtensionsInAnyCase) {
  struct Case {
    const char* path;
    bool accepted;
  };
  const Case cases[] = {
      {"Notes.MD", true},
      {"a.Markdown", true},
      {"b.mdown", true},
      {"c.MKD", true},
      {".md", true},
      {"/x/y/z.md", true},
      {"a.md.txt", false},
      {"README", false},
      {"a.mdx", false},
      {"a.m", false},
      {"a.", false},
      {"", false},
      {"notes.md/readme", false},
      {"notes.md\\readme", false},
      {"a.md ", false},
  };
  for (const Case& c : cases) EXPECT_EQ(markdownExtension(c.path), c.accepted) << c.path;
}

// A CR directly followed by LF is one break, and any other CR is a break of its own. So "\r\r\n\n"
// reads as CR, CRLF, LF and gives three line feeds, while "a\n\rb" holds two breaks because LF
// before CR is not a pair.
TEST(DocumentNewlines, TurnsEveryLineBreakIntoOneLineFeed) {
  struct Case {
    std::string text, normalized;
  };
  const Case cases[] = {
      {"", ""},
      {"a\r\nb\r\n", "a\nb\n"},
      {"a\rb\r", "a\nb\n"},
      {"a\n\rb", "a\n\nb"},
      {"\r\r\n\n", "\n\n\n"},
      {"\r", "\n"},
      {"no break", "no break"},
      {"中文\r\nEnglish\rmixed\n", "中文\nEnglish\nmixed\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalizeNewlines(c.text), c.normalized) << c.text;
}

TEST(DocumentJson, SendsExactlyTheElevenPageKeys) {
  Document document;
  // The raw bytes, the line ending and the mark are set so that the count of keys below would show
  // it if one of them reached the page. The escape \xBF ends at the r because that is no hex
  // digit; a text starting with a digit or a to f would be drawn into it.
  document.rawMarkdown = "\xEF\xBB\xBFraw\r\n";
  document.lineEnding = "\r\n";
  document.bom = true;
  const nlohmann::json empty = document;
  EXPECT_EQ(empty.size(), 11u);
  // These eight text keys and the three checked after them make up the eleven.
  for (const char* key : {"name", "path", "markdown", "updatedAt", "assetBase", "resourceRoot", "error", "recoveryKey"})
    EXPECT_EQ(empty.at(key), "") << key;
  EXPECT_EQ(empty.at("revision"), 0);
  EXPECT_EQ(empty.at("watching"), false);
  EXPECT_EQ(empty.at("replaceDraft"), false);

  document.name = "a.md";
  document.path = "/d/a.md";
  document.markdown = "raw\n";
  document.updatedAt = "2025-03-01T09:30:00+08:00";
  document.revision = 7;
  document.assetBase = "localasset://x/";
  document.resourceRoot = "/d";
  document.watching = true;
  document.error = "警告";
  document.replaceDraft = true;
  document.recoveryKey = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const nlohmann::json full = document;
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  // The order of the keys does not matter to the comparison.
  EXPECT_EQ(full, (nlohmann::json{{"name", "a.md"},
                                  {"path", "/d/a.md"},
                                  {"markdown", "raw\n"},
                                  {"updatedAt", "2025-03-01T09:30:00+08:00"},
                                  {"revision", 7},
                                  {"assetBase", "localasset://x/"},
                                  {"resourceRoot", "/d"},
                                  {"watching", true},
                                  {"error", "警告"},
                                  {"replaceDraft", true},
                                  {"recoveryKey", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"}}));
}

TEST_F(DocumentFiles, DecodesTheMarkAndTheDominantLineEnding) {
  struct Case {
    const char* label;
    std::string bytes;
    bool bom;
    std::string lineEnding, markdown;
  };
  // Fifteen bytes put the CR at index 15 and the LF at index 16, so the pair lies across a 16-byte
  // boundary.
  const std::string crlfAcrossBlocks = std::string(15, 'x') + "\r\n";
  std::string longCrlf, longLf;
  for (int i = 0; i < 1000; ++i) {
    longCrlf += "中文段落 with English words, 第" + std::to_string(i) + "行。\r\n";
    longLf += "中文段落 with English words, 第" + std::to_string(i) + "行。\n";
  }
  // CRLF is reported only when more than half of the line feeds belong to a pair: two of four is a
  // tie and gives LF, three of four gives CRLF. Lone CRs do not count, so "a\r\r\nb" has one pair
  // out of one line feed and gives CRLF. A mark is taken off at the start of the file and is
  // ordinary text elsewhere.
  const Case cases[] = {
      {"mark and CRLF", kBom + "one\r\ntwo\r\n", true, "\r\n", "one\ntwo\n"},
      {"tie", "a\r\nb\r\nc\nd\n", false, "\n", "a\nb\nc\nd\n"},
      {"CRLF majority", "a\r\nb\r\nc\r\nd\n", false, "\r\n", "a\nb\nc\nd\n"},
      {"LF majority", "a\r\nb\nc\n", false, "\n", "a\nb\nc\n"},
      {"no line feed", "single line", false, "\n", "single line"},
      {"lone CR", "a\rb\rc", false, "\n", "a\nb\nc"},
      {"CR before CRLF", "a\r\r\nb", false, "\r\n", "a\n\nb"},
      {"mark only", kBom, true, "\n", ""},
      {"empty", "", false, "\n", ""},
      {"mark in the middle", "a" + kBom, false, "\n", "a" + kBom},
      {"CRLF split between blocks", crlfAcrossBlocks, false, "\r\n", std::string(15, 'x') + "\n"},
      {"long CRLF", longCrlf, false, "\r\n", longLf},
      {"long CRLF with mark", kBom + longCrlf, true, "\r\n", longLf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string file = write("doc.md", c.bytes);
    auto document = readDocument(file);
    ASSERT_TRUE(document) << document.error().text();
    EXPECT_EQ(document->rawMarkdown, c.bytes);
    EXPECT_EQ(document->bom, c.bom);
    EXPECT_EQ(document->lineEnding, c.lineEnding);
    EXPECT_EQ(document->markdown, c.markdown);
    EXPECT_EQ(document->name, "doc.md");
    EXPECT_EQ(document->path, file);
    EXPECT_EQ(document->revision, 0);
  }
}

TEST_F(DocumentFiles, RefusesEverythingButUtf8) {
  struct Case {
    const char* label;
    std::string bytes;
  };
  const std::string prefix(40, 'a');  // puts the fault past the first vector block
  // The UTF-16 rows pass their length because they hold zero bytes, at which a plain C string
  // would end. In the row truncated at the end no wrong byte follows, so the fault shows only if
  // the check also looks at how the text ends.
  const Case cases[] = {
      {"byte FF", "abc\xFF"},
      {"byte FF late", prefix + "\xFF" + prefix},
      {"overlong slash", "\xC0\xAF"},
      {"overlong three bytes", prefix + "\xE0\x80\xAF"},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF"},
      {"surrogate", prefix + "\xED\xA0\x80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80"},
      {"truncated at the end", prefix + "\xE4\xB8"},
      {"truncated before text", "\xE4\xB8" + prefix},
      {"stray continuation", prefix + "\x80"},
      {"partial mark", "\xEF\xBB"},
      {"UTF-16LE with its mark", std::string("\xFF\xFE#\0 \0a\0\n\0", 10)},
      {"UTF-16BE with its mark", std::string("\xFE\xFF\0#\0 \0a\0\n", 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto document = readDocument(write("doc.md", c.bytes));
    ASSERT_FALSE(document);
    EXPECT_EQ(document.error().text(), kNotUtf8);
  }
}

TEST_F(DocumentFiles, AcceptsTheLargestFileAndRefusesOneByteMore) {
  // The limit is inclusive: a file of exactly kMaxDocumentBytes is read, and the first size
  // refused is one more.
  auto largest = readDocument(write("largest.md", std::string(kMaxDocumentBytes, 'a')));
  ASSERT_TRUE(largest) << largest.error().text();
  EXPECT_EQ(largest->markdown.size(), kMaxDocumentBytes);

  auto larger = readDocument(write("larger.md", std::string(kMaxDocumentBytes + 1, 'a')));
  ASSERT_FALSE(larger);
  EXPECT_EQ(larger.error().text(), kTooLarge);
}

TEST_F(DocumentFiles, RefusesWhatIsNotARegularMarkdownFile) {
  // The folder and the pipe have names ending in .md, so they get past the extension check and
  // their kind is what refuses them. plain.txt is the reverse, a regular file with the wrong name.
  ASSERT_TRUE(fs::create_directory(path("folder.md")));
  ASSERT_EQ(::mkfifo(path("pipe.md").c_str(), 0600), 0);
  fs::create_directory_symlink(path("folder.md"), path("to-folder.md"));
  write("plain.txt", "text");

  struct Case {
    std::string path, message;
  };
  const Case cases[] = {
      {path("folder.md"), kNotRegular},
      {path("pipe.md"), kNotRegular},  // refused by kind, never opened: must not hang
      {path("to-folder.md"), kNotRegular},
      {path("plain.txt"), kWrongExtension},
  };
  for (const Case& c : cases) {
    auto document = readDocument(c.path);
    ASSERT_FALSE(document) << c.path;
    EXPECT_EQ(document.error().text(), c.message) << c.path;
  }
}

TEST_F(DocumentFiles, WrapsTheSystemErrorWhenTheFileCannotBeFound) {
  // Two links that point at each other never reach a file, which the system reports as ELOOP. The
  // target of dangling.md is never created.
  fs::create_symlink(path("b.md"), path("a.md"));
  fs::create_symlink(path("a.md"), path("b.md"));
  fs::create_symlink(path("gone.md"), path("dangling.md"));

  struct Case {
    std::string path;
    int code;
  };
  // The length 7 keeps the zero byte inside the last name. Handed to the system as a C string it
  // would end at "doc", so EINVAL is expected rather than the outcome of looking up that shorter
  // name.
  const Case cases[] = {
      {path("missing.md"), ENOENT},
      {path("dangling.md"), ENOENT},
      {path("a.md"), ELOOP},
      {std::string("doc\0.md", 7), EINVAL},
  };
  for (const Case& c : cases) {
    auto document = readDocument(c.path);
    ASSERT_FALSE(document) << c.path;
    EXPECT_EQ(document.error().text(), std::string("无法找到文件：") + std::strerror(c.code)) << c.path;
    EXPECT_EQ(document.error().systemCode(), c.code) << c.path;
  }
}

TEST_F(DocumentFiles, WrapsTheSystemErrorWhenTheFileCannotBeOpened) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's run-time opens files of its own while it checks, and
  // reports nonsense when the limit below leaves it none.
  GTEST_SKIP() << "needs free descriptors for the sanitizer's run-time";
#endif
  // The file is written before the limit is lowered, since writing it takes a descriptor too.
  const std::string file = write("locked.md", "text");
  // No descriptor is left to open the file with: a failure of the open
  // itself, which permissions cannot give when the tests run as root.
  int lowest = ::dup(0);
  ASSERT_GE(lowest, 0);
  ::close(lowest);
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  struct rlimit tight = saved;
  // dup returned the lowest free number, so all numbers below it are in use, and the limit forbids
  // that number and those above. If dup gave 3, a limit of 3 allows 0 to 2 and the next open fails
  // with EMFILE. Only the soft limit changes, so it can be raised again without privileges.
  tight.rlim_cur = static_cast<rlim_t>(lowest);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  // Nothing is checked between this reading and the restoring of the limit: a failed assertion
  // would return early and leave the process unable to open files.
  auto document = readDocument(file);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_FALSE(document);
  EXPECT_EQ(document.error().text(), std::string("无法打开文件：") + std::strerror(EMFILE));
  EXPECT_EQ(document.error().systemCode(), EMFILE);
}

TEST_F(DocumentFiles, ResolvesRelativePathsAndSymbolicLinks) {
  ASSERT_TRUE(fs::create_directory(path("real")));
  const std::string target = write("real/target.md", "# 标题\n");
  // A relative link target is resolved from the folder that holds the link, not from the current
  // folder.
  fs::create_symlink("real/target.md", path("link.md"));

  auto linked = readDocument(path("link.md"));
  ASSERT_TRUE(linked) << linked.error().text();
  EXPECT_EQ(linked->path, target);
  EXPECT_EQ(linked->name, "target.md");

  // The current folder belongs to the whole process. It is put back before the first assertion on
  // the result, so a failure cannot leave later tests in a folder that TearDown removes.
  const fs::path previous = fs::current_path();
  fs::current_path(folder_);
  auto relative = readDocument("real/../link.md");
  fs::current_path(previous);
  ASSERT_TRUE(relative) << relative.error().text();
  EXPECT_EQ(relative->path, target);
  EXPECT_EQ(relative->markdown, "# 标题\n");
}

TEST_F(DocumentFiles, ReadingAgainDecodesOnlyWhatChanged) {
  // The text of the first reading is marked, so that a second decoding shows.
  struct Case {
    const char* name;
    std::function<void(const std::string& file)> change;
    const char* error;  // null when the reading succeeds; empty for any failure
    const char* markdown;
    const char* lineEnding;
  };
  // utimensat takes the access time first and the modification time second.
  const struct timespec later[2] = {{1900000000, 0}, {1900000000, 0}};
  // Touching alters the time but not the bytes, so the marked text must survive. Rewriting alters
  // the bytes and must bring newly decoded text and a new line ending. After the last two changes
  // the reading fails and the document must stay as it was.
  const Case cases[] = {
      {"touched", [&](const std::string& file) { ::utimensat(AT_FDCWD, file.c_str(), later, 0); }, nullptr, "marked",
       "\n"},
      {"rewritten", [&](const std::string& file) { write(fs::path(file).filename(), "a\r\nb\r\n"); }, nullptr, "a\nb\n",
       "\r\n"},
      {"spoiled", [&](const std::string& file) { write(fs::path(file).filename(), "a\xFF"); }, kNotUtf8.c_str(),
       "marked", "\n"},
      {"removed", [&](const std::string& file) { fs::remove(file); }, "", "marked", "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = write(std::string(c.name) + ".md", "a\nb\n");
    auto first = readDocument(file);
    ASSERT_TRUE(first) << first.error().text();
    Document document = std::move(*first);
    // The marked text no longer matches the file, so whether the file has changed cannot be judged
    // from this field.
    document.markdown = "marked";
    const std::string firstTime = document.updatedAt;
    c.change(file);

    const Status again = rereadDocument(document);
    EXPECT_EQ(document.markdown, c.markdown);
    EXPECT_EQ(document.lineEnding, c.lineEnding);
    if (!c.error) {
      ASSERT_TRUE(again) << again.error().text();
      // Only the touched file is sure to show another time. The rewritten one may be written
      // within the same second as the first version, and updatedAt carries no fraction.
      if (std::string(c.name) == "touched") { EXPECT_NE(document.updatedAt, firstTime); }
    } else {
      ASSERT_FALSE(again);
      if (*c.error) { EXPECT_EQ(again.error().text(), c.error); }
      EXPECT_EQ(document.updatedAt, firstTime);
    }
  }
}

// The time zone is set through TZ for one test and put back afterwards.
class DocumentTimeZone : public DocumentFiles {
 protected:
  void SetUp() override {
    DocumentFiles::SetUp();
    // The value is copied because a later setenv may invalidate the pointer getenv returned.
    // saved_ stays empty when TZ was not set, which differs from TZ set to an empty string.
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
  }
  void TearDown() override {
    // An unset TZ has to be unset again. tzset then makes the C library take up the restored
    // value.
    if (saved_) ::setenv("TZ", saved_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
    DocumentFiles::TearDown();
  }
  std::optional<std::string> saved_;
};

TEST_F(DocumentTimeZone, FormatsTheModificationTimeInLocalTime) {
  const std::string file = write("dated.md", "text");
  // 2025-03-01T01:30:00Z, with a fraction of a second that must not show.
  const struct timespec times[2] = {{1740792600, 500000000}, {1740792600, 500000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

  struct Case {
    const char* tz;
    const char* expected;
  };
  // The offset in a POSIX TZ string counts westward, so its sign is the reverse of the one
  // printed. CST-8 is eight hours ahead and turns 01:30 into 09:30+08:00; NST+3:30 is behind and
  // gives 22:00 of the day before. An offset of zero is printed as Z.
  const Case cases[] = {
      {"UTC0", "2025-03-01T01:30:00Z"},
      {"CST-8", "2025-03-01T09:30:00+08:00"},
      {"NST+3:30", "2025-02-28T22:00:00-03:30"},
  };
  for (const Case& c : cases) {
    ::setenv("TZ", c.tz, 1);
    ::tzset();
    // The file is read again for each zone because updatedAt is text made during the reading.
    auto document = readDocument(file);
    ASSERT_TRUE(document) << document.error().text();
    EXPECT_EQ(document->updatedAt, c.expected) << c.tz;
  }
}

TEST_F(DocumentFiles, EncodesTextBackInTheFilesOwnFormat) {
  struct Case {
    const char* label;
    std::string fileBytes;  // empty: encode without a source
    std::string text, expected;
  };
  // Text that equals the file's own after line breaks are normalized gives back the original
  // bytes, mixed endings included. Edited text gets the file's dominant ending throughout, and its
  // mark if it had one. A file with lone CRs has no line feeds, so its ending is LF and an edit
  // turns its breaks into LF.
  const Case cases[] = {
      {"unchanged mark and CRLF", kBom + "one\r\ntwo\r\n", "one\ntwo\n", kBom + "one\r\ntwo\r\n"},
      {"unchanged mixed endings", "a\r\nb\nc\rd\r\n", "a\nb\nc\nd\n", "a\r\nb\nc\rd\r\n"},
      {"unchanged, text sent with CRLF", "a\r\nb\n", "a\r\nb\r\n", "a\r\nb\n"},
      {"edited mark and CRLF", kBom + "one\r\ntwo\r\n", "one\ntwo\nthree\n", kBom + "one\r\ntwo\r\nthree\r\n"},
      {"edited with lone CR, CRLF file", "a\r\nb\r\n", "x\ry\r\nz", "x\r\ny\r\nz"},
      {"edited, LF file", "a\nb\n", "a\r\nb\r\nc", "a\nb\nc"},
      {"edited, lone CR file", "a\rb\rc", "a\rb\rc\rd", "a\nb\nc\nd"},
      {"edited, mark only", kBom, "new\n", kBom + "new\n"},
      {"no source", "", "a\r\nb\rc\n", "a\nb\nc\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Without a source there is no format to restore, so the result has LF endings and no mark.
    if (c.fileBytes.empty()) {
      EXPECT_EQ(encodeDocument(c.text, nullptr), c.expected);
      continue;
    }
    auto source = readDocument(write("saved.md", c.fileBytes));
    ASSERT_TRUE(source) << source.error().text();
    EXPECT_EQ(encodeDocument(c.text, &*source), c.expected);
  }
}

TEST(DocumentUtf8, KnownSequences) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain ASCII", true},
      {"\xC2\x80", true},          // U+0080
      {"\xDF\xBF", true},          // U+07FF
      {"\xE0\xA0\x80", true},      // U+0800
      {"\xED\x9F\xBF", true},      // U+D7FF
      {"\xEE\x80\x80", true},      // U+E000
      {"\xEF\xBF\xBF", true},      // U+FFFF
      {"\xF0\x90\x80\x80", true},  // U+10000
      {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
      {"中文", true},
      {"\xC1\xBF", false},          // overlong U+007F
      {"\xE0\x9F\xBF", false},      // overlong U+07FF
      {"\xF0\x8F\xBF\xBF", false},  // overlong U+FFFF
      {"\xED\xA0\x80", false},      // U+D800
      {"\xED\xBF\xBF", false},      // U+DFFF
      {"\xF4\x90\x80\x80", false},  // U+110000
      {"\xF5\x80\x80\x80", false},
      {"\xF8\x88\x80\x80\x80", false},
      {"\xFE", false},
      {"\xE4\xB8", false},
      {"\xF0\x90\x80", false},
      {"\xC2\x80\x80", false},
  };
  for (const Case& c : cases) {
    // ASCII on either side must not change the verdict. After 31 letters the sequence begins on
    // the last byte of a 32-byte block and runs into the next; with 40 letters behind it, a
    // cut-off sequence meets text instead of the end.
    for (const std::string& text : {c.bytes, std::string(31, 'a') + c.bytes, c.bytes + std::string(40, 'b')}) {
      EXPECT_EQ(validUtf8(text), c.valid) << testing::PrintToString(text);
      // The scalar form is held to the table as well, because the tests below use it as their
      // reference.
      EXPECT_EQ(detail::validUtf8Scalar(text), c.valid) << testing::PrintToString(text);
    }
  }
}

// Every vector validator (the plain one and those inside the decoding
// pass) against the byte-at-a-time form.
bool validatorsAgree(const std::string& text) {
  const bool expected = detail::validUtf8Scalar(text);
  if (validUtf8(text) != expected) return false;
  for (auto kernel : {detail::ScanKernel::avx2, detail::ScanKernel::avx512}) {
    // Calling a kernel the processor lacks could stop the run with an illegal instruction, so it
    // is skipped. Without either kernel only validUtf8 is compared.
    if (!detail::scanKernelSupported(kernel)) continue;
    detail::TextScan scan;
    detail::normalizeScanning(text, &scan, kernel);
    if (scan.validUtf8 != expected) return false;
  }
  return true;
}

// Each sequence is put at offsets that straddle the 32- and 64-byte blocks
// and at the very end of the text.
TEST(DocumentUtf8, VectorPathsAgreeWithScalarForEveryShortSequence) {
  std::string text;
  auto agree = [&text](std::string_view sequence) {
    // At offset 31 or 63 the first byte is the last of a block; at 30 or 62 a sequence of three or
    // four bytes is split after its second. With seven offsets, each with and without a tail,
    // every sequence is tried in 14 places.
    for (size_t offset : {0, 30, 31, 62, 63, 64, 126}) {
      for (bool atEnd : {false, true}) {
        text.assign(offset, 'a');
        text += sequence;
        // The tail shrinks as the offset grows, so these texts have 140 bytes plus the sequence
        // whatever the offset. Without a tail, a cut-off sequence has to be noticed at the end of
        // the text.
        if (!atEnd) text.append(140 - offset, 'b');
        if (!validatorsAgree(text)) return false;
      }
    }
    return true;
  };
  // First bytes below 0x80 are left out, since such a byte is a complete character by itself.
  for (int a = 0x80; a <= 0xFF; ++a)
    for (int b = 0; b <= 0xFF; ++b) {
      const char two[] = {char(a), char(b)};
      // The length is passed because the second byte may be zero.
      ASSERT_TRUE(agree({two, 2})) << std::hex << a << ' ' << b;
    }
  // These values lie on both sides of the limits for continuation bytes: E0 needs at least A0
  // next, ED at most 9F, F0 at least 90 and F4 at most 8F. Using only them keeps the four-byte
  // loop at 16,000 sequences, where all byte values would give billions of combinations with F0 to
  // FF in front.
  const int edges[] = {0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xF0};
  for (int a = 0xE0; a <= 0xEF; ++a)
    for (int b = 0; b <= 0xFF; ++b)
      for (int c : edges) {
        const char three[] = {char(a), char(b), char(c)};
        ASSERT_TRUE(agree({three, 3})) << std::hex << a << ' ' << b << ' ' << c;
      }
  for (int a = 0xF0; a <= 0xFF; ++a)
    for (int b : edges)
      for (int c : edges)
        for (int d : edges) {
          const char four[] = {char(a), char(b), char(c), char(d)};
          ASSERT_TRUE(agree({four, 4})) << std::hex << a << ' ' << b << ' ' << c << ' ' << d;
        }
}

// Random text of every length up to a few blocks, of pieces that put line
// breaks and multi-byte characters on every block boundary, now and then
// damaged: each form of the decoding pass must give what the byte-at-a-time
// form gives.
TEST(DocumentTextScan, VectorFormsAgreeWithScalar) {
  const std::string pieces[] = {"a", "Markdown ",       "\n", "\r", "\r\n", "\r\r\n", "中", "文", "é",
                                "😀", "\xF4\x8F\xBF\xBF"};
  // The seed is fixed and the standard defines the generator's sequence, so a failing round comes
  // up again on the next run.
  std::mt19937 random(20250301);
  int compared = 0;
  for (int round = 0; round < 6000; ++round) {
    std::string text;
    const size_t length = random() % 300;
    while (text.size() < length) text += pieces[random() % std::size(pieces)];
    // The random byte may leave the text valid or even unchanged, so the verdict is taken from the
    // scalar form and not assumed to be false.
    if (random() % 4 == 0 && !text.empty()) text[random() % text.size()] = char(random());

    detail::TextScan expected;
    const std::string normalized = detail::normalizeScanning(text, &expected, detail::ScanKernel::scalar);
    for (auto kernel : {detail::ScanKernel::avx2, detail::ScanKernel::avx512}) {
      if (!detail::scanKernelSupported(kernel)) continue;
      ++compared;
      detail::TextScan scan;
      ASSERT_EQ(detail::normalizeScanning(text, &scan, kernel), normalized) << testing::PrintToString(text);
      // Without a scan to fill in, the pass may take another path, and the text must still come
      // out the same.
      ASSERT_EQ(detail::normalizeScanning(text, nullptr, kernel), normalized) << testing::PrintToString(text);
      ASSERT_EQ(scan.validUtf8, expected.validUtf8) << testing::PrintToString(text);
      ASSERT_EQ(scan.crlfPairs, expected.crlfPairs) << testing::PrintToString(text);
      ASSERT_EQ(scan.lineFeeds, expected.lineFeeds) << testing::PrintToString(text);
    }
  }
  // Without a vector kernel the loop compares nothing, and the test is reported as skipped instead
  // of passing on no evidence.
  if (compared == 0) GTEST_SKIP() << "this processor has no vector form";
}

TEST(DocumentUtf8, VectorPathAgreesWithScalarOnDamagedText) {
  const std::string pieces[] = {"a", "Markdown ", "\n", "中", "文", "é", "😀", "\xF4\x8F\xBF\xBF"};
  std::mt19937 random(20250301);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int count = int(random() % 60);
    for (int i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
    // A third of the rounds on average get no damage, so valid text is compared as well as broken
    // text.
    const int damage = int(random() % 3);
    for (int i = 0; i < damage && !text.empty(); ++i) text[random() % text.size()] = char(random());
    ASSERT_TRUE(validatorsAgree(text)) << testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace ombrel
