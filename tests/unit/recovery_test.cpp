// Recovery drafts: the store's file format, key and name rules and its
// handling of damaged files, and the Reader's page calls against the
// scripted shell: syncing only for the current key, dropping the draft
// whenever the editing context changes, deleting and restoring.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "contract/page_calls.h"
#include "reader/reader.h"
#include "recovery/draft_json.h"
#include "recovery/recovery.h"
#include "shell/fake/fake_shell.h"
#include "support/reader_fixture.h"
#include "support/scratch.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using shell::FakeShell;
using shell::Json;
using testing::readFile;
using testing::Scratch;

// These are the answers the scripted message box gives when a change would lose unsaved edits.
constexpr int kCancel = 0;
constexpr int kDiscard = 1;
// A fraction is optional but must end in a digit other than zero: .5Z matches, .50Z and a bare dot
// do not. Only Z is accepted, so a local offset fails.
const std::regex kTimestamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d*[1-9])?Z)");

// A missing folder gives an empty list, because the iterator then starts at its end instead of
// throwing. The names are sorted since the order of a directory is unspecified.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Keeps the set-id and sticky bits as well as the permissions, so an unexpected special bit also
// fails a comparison.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// --- The store ---

class RecoveryStoreTest : public ::testing::Test {
 protected:
  std::string folder() const { return dir / "data/recovery"; }
  // Each call makes a new store, so nothing can pass from one step to the next except through the
  // files, much as between two runs of the program.
  RecoveryStore store() const { return RecoveryStore(folder()); }
  // Writes a draft file by hand, as another run (or damage) left it.
  std::string plant(const std::string& name, std::string_view bytes) const {
    return dir.write("data/recovery/" + name, bytes);
  }

  Scratch dir;
};

TEST_F(RecoveryStoreTest, EveryOperationRefusesAKeyOutsideThePatternBeforeTouchingAnyFile) {
  const struct {
    const char* name;
    // A std::string so that the last case can carry a NUL; its length of 12 is given explicitly.
    // Code that treated the key as a C string would see only the ten valid characters before the
    // NUL and accept it.
    std::string key;
    bool valid;
  } cases[] = {
      {"9 characters", std::string(9, 'A'), false},
      {"10 characters", std::string(10, 'A'), true},
      {"80 characters", std::string(80, 'z'), true},
      {"81 characters", std::string(81, 'z'), false},
      {"underscore and hyphen", "abc_DEF-123", true},
      {"dot", "abcdefghij.k", false},
      {"climbing out", "../../../../etc/passwd", false},
      {"slash", "abcdef/ghijk", false},
      {"backslash", "abcdef\\ghijk", false},
      {"empty", "", false},
      {"NUL inside", std::string("abcdefghij\0k", 12), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(validRecoveryKey(c.key), c.valid);
    // The same three operations run for good and bad keys: write, read back, delete. A valid key
    // therefore leaves no file for the check after the loop.
    Status put = store().put(RecoveryDraft{.id = c.key, .name = "a.md", .markdown = "text"});
    auto got = store().get(c.key);
    Status removed = store().remove(c.key);
    if (c.valid) {
      EXPECT_TRUE(put.has_value());
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(got->markdown, "text");
      EXPECT_TRUE(removed.has_value());
      EXPECT_FALSE(fs::exists(*store().path(c.key)));
      continue;
    }
    // An operation that wrongly succeeds contributes an empty string, which fails the comparison
    // just as a wrong message does. The path lookup is checked too, so all four ways into the
    // store refuse the key alike.
    for (const std::string& text : {put ? std::string() : put.error().text(), got ? std::string() : got.error().text(),
                                    removed ? std::string() : removed.error().text(),
                                    store().path(c.key) ? std::string() : store().path(c.key).error().text()})
      EXPECT_EQ(text, kInvalidDraftKey);
  }
  // Nothing was ever written for a refused key, not even elsewhere in the scratch folder.
  EXPECT_EQ(namesIn(folder()), std::vector<std::string>{});
  // A key with ../ in it that was joined to the folder unchecked could have put a file outside it.
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"data"});
}

TEST_F(RecoveryStoreTest, ADraftIsOneCompactObjectWithItsSixKeysInOrderAndPrivateBits) {
  // Clears the mask so that the modes seen below are the ones the store chose, not ones the
  // environment narrowed.
  const mode_t previous = ::umask(0);
  Status put = store().put(RecoveryDraft{.id = "KEY0123456",
                                         .name = "笔记.md",
                                         .originalPath = "/docs/笔记.md",
                                         .markdown = "# 标题\n\"引号\"\t\\",
                                         .updatedAt = "ignored",
                                         .error = ""});
  ::umask(previous);
  ASSERT_TRUE(put.has_value()) << put.error().text();

  const std::string file = folder() + "/KEY0123456.json";
  const std::string bytes = readFile(file);
  // The text was given with a real line break, tab, quotes and backslash; the pattern expects
  // their escaped JSON forms. The one group captures the time, which cannot be known beforehand.
  const std::regex shape(
      R"re(\{"id":"KEY0123456","name":"笔记.md","originalPath":"/docs/笔记.md","markdown":"# 标题\\n\\"引号\\"\\t\\\\",)re"
      R"re("updatedAt":"([^"]+)","error":""\})re");
  std::smatch match;
  // The match refers into the string it was run on, so the bytes are kept in a named variable that
  // outlives it.
  ASSERT_TRUE(std::regex_match(bytes, match, shape)) << bytes;
  // The caller's own value, the word ignored, would fail this: the store replaces it.
  EXPECT_TRUE(std::regex_match(match[1].str(), kTimestamp)) << match[1];
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(modeOf(folder()), 0700u);
  // Also shows that the write left no temporary file beside the draft.
  EXPECT_EQ(namesIn(folder()), std::vector<std::string>{"KEY0123456.json"});
}

TEST_F(RecoveryStoreTest, TimestampsAreUtcWithTrailingZerosDropped) {
  // Only zeros at the end are dropped: 120000000 nanoseconds become .12, while a single nanosecond
  // keeps its eight leading zeros. A whole second has neither digits nor a dot.
  const struct {
    int64_t seconds;
    long nanoseconds;
    const char* text;
  } cases[] = {
      {0, 0, "1970-01-01T00:00:00Z"},
      {1718094605, 120000000, "2024-06-11T08:30:05.12Z"},
      {1718094605, 1, "2024-06-11T08:30:05.000000001Z"},
      {1718094605, 999999999, "2024-06-11T08:30:05.999999999Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(utcTimestamp(c.seconds, c.nanoseconds), c.text);
}

TEST_F(RecoveryStoreTest, PutStampsTheTimeOfWritingAndReadsBackWhatWasStored) {
  ASSERT_TRUE(store().put(
      RecoveryDraft{.id = "KEY0123456", .name = "a.md", .markdown = "one", .updatedAt = "2000-01-01T00:00:00Z"}));
  auto first = store().get("KEY0123456");
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(std::regex_match(first->updatedAt, kTimestamp));
  // Comparing as text works because the year comes first, and the time from 2000 that was passed
  // in would sort below this.
  EXPECT_GT(first->updatedAt, "2020");
  ASSERT_TRUE(store().put(RecoveryDraft{.id = "KEY0123456", .name = "a.md", .markdown = "two"}));
  auto second = store().get("KEY0123456");
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->markdown, "two");
  // Only the part down to the seconds is compared. Fractions of varying length do not sort as
  // text: 05.5Z comes before 05Z because a dot sorts before Z. Equality is allowed since both
  // writes can fall within one second.
  EXPECT_GE(second->updatedAt.substr(0, 19), first->updatedAt.substr(0, 19));
}

TEST_F(RecoveryStoreTest, TheStoredNameIsTheLastPathElementOfAtMost255Bytes) {
  // The character takes three bytes in UTF-8, so 85 of them make exactly 255 bytes and one more
  // makes 258. A limit counted in characters would let both through.
  std::string chinese255;
  for (int i = 0; i < 85; ++i) chinese255 += "文";
  const std::string chinese258 = chinese255 + "文";
  // The folders are cut off before the length is measured, so a long folder does no harm to a
  // short name. A last element that is still too long is replaced whole by the default name, not
  // shortened, which could split a character.
  const struct {
    const char* what;
    std::string given;
    std::string stored;
  } cases[] = {
      {"plain", "notes.md", "notes.md"},
      {"with folders", "/home/user/docs/notes.md", "notes.md"},
      {"relative folders", "docs/notes.md", "notes.md"},
      {"255 bytes", std::string(252, 'n') + ".md", std::string(252, 'n') + ".md"},
      {"256 bytes", std::string(253, 'n') + ".md", "未命名.md"},
      {"255 bytes of three-byte characters", chinese255, chinese255},
      {"258 bytes of three-byte characters", chinese258, "未命名.md"},
      {"long folder, short name", std::string(300, 'd') + "/short.md", "short.md"},
      {"short folder, long name", "d/" + std::string(300, 'n'), "未命名.md"},
  };
  // Every case writes under the same key, so each one replaces the draft of the case before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(store().put(RecoveryDraft{.id = "NAMEKEY0123", .name = c.given, .markdown = "x"}));
    auto got = store().get("NAMEKEY0123");
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->name, c.stored);
  }
}

TEST_F(RecoveryStoreTest, TextOverTheLimitOrNotUtf8IsRefusedAndThePreviousVersionStays) {
  ASSERT_TRUE(store().put(RecoveryDraft{.id = "KEY0123456", .name = "a.md", .markdown = "kept"}));
  const std::string before = readFile(folder() + "/KEY0123456.json");
  const struct {
    const char* what;
    // The overlong case spells a slash in two bytes. Its bit pattern looks like a two-byte
    // character, so a check of lead and continuation bytes alone would pass it.
    std::string text;
    bool accepted;
  } cases[] = {
      {"exactly 8 MiB", std::string(kMaxDocumentBytes, 'a'), true},
      {"one byte more", std::string(kMaxDocumentBytes + 1, 'a'), false},
      {"a lone continuation byte", "abc\x80", false},
      {"an overlong form", "\xc0\xaf", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The accepted text goes under another key, so the file of the first draft must come through
    // the whole loop unchanged.
    Status put = store().put(
        RecoveryDraft{.id = c.accepted ? "OTHERKEY0123" : "KEY0123456", .name = "a.md", .markdown = c.text});
    if (c.accepted) {
      EXPECT_TRUE(put.has_value());
      EXPECT_EQ(store().get("OTHERKEY0123")->markdown.size(), c.text.size());
    } else {
      ASSERT_FALSE(put.has_value());
      EXPECT_EQ(put.error().text(), kDraftTextRefused);
    }
  }
  EXPECT_EQ(readFile(folder() + "/KEY0123456.json"), before);
  // A refused write must not leave its temporary file either.
  for (const std::string& name : namesIn(folder())) EXPECT_FALSE(name.starts_with(".recovery-")) << name;
}

TEST_F(RecoveryStoreTest, DamagedDraftsAreListedAsUnreadableAndRefusedByGetWhileGoodOnesStay) {
  const std::string key = "DAMAGED0123";
  // Encoded directly, not through the store, so the time is fixed and the bytes can be cut and
  // planted at will.
  const std::string good =
      encodeDraft(RecoveryDraft{.id = key, .name = "a.md", .markdown = "text", .updatedAt = "2024-01-01T00:00:00Z"});
  // A whole draft whose closing brace lies just past the read limit.
  std::string overLimit = R"({"id":")" + key + R"(","name":"a.md","markdown":"text",)";
  overLimit += std::string(kMostDraftFileBytes - overLimit.size(), ' ') + "}";
  // This is well-formed JSON with the right id; it is refused for the length of its text, one byte
  // over the limit, and so gets the message for incomplete drafts.
  std::string hugeText = R"({"id":")" + key + R"(","markdown":")" + std::string(kMaxDocumentBytes + 1, 'a') + R"("})";
  const struct {
    const char* what;
    std::string bytes;
    // The fixed message is for drafts that parse but do not hold together: a missing id, one that
    // differs from the file name, or too much text. For the rest the test asks only that some text
    // is there.
    const char* getError;  // null: the decoder's own text
  } cases[] = {
      {"cut short", good.substr(0, good.size() / 2), nullptr},
      {"empty", "", nullptr},
      {"not JSON", "this is not a draft", nullptr},
      {"an array", "[1,2,3]", nullptr},
      {"text of the wrong type", R"({"id":")" + key + R"(","markdown":42})", nullptr},
      {"invalid UTF-8 inside a string", R"({"id":")" + key + "\",\"markdown\":\"\xff\"}", nullptr},
      {"deeply nested", R"({"id":")" + key + R"(","x":)" + std::string(200000, '[') + std::string(200000, ']') + "",
       nullptr},
      {"another id", encodeDraft(RecoveryDraft{.id = "SOMEONEELSE1", .name = "a.md", .markdown = "text"}),
       kDraftIncomplete},
      {"no id", R"({"name":"a.md","markdown":"text"})", kDraftIncomplete},
      {"text over 8 MiB", hugeText, kDraftIncomplete},
      {"over the read limit", overLimit, nullptr},
  };
  ASSERT_TRUE(store().put(RecoveryDraft{.id = "GOODDRAFT01", .name = "good.md", .markdown = "good text"}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The same file is overwritten for each case, so the folder always holds one damaged draft and
    // one good one.
    const std::string file = plant(key + ".json", c.bytes);
    auto got = store().get(key);
    ASSERT_FALSE(got.has_value());
    if (c.getError) EXPECT_EQ(got.error().text(), c.getError);
    else EXPECT_FALSE(got.error().text().empty());

    auto listed = store().list();
    ASSERT_TRUE(listed.has_value()) << listed.error().text();
    ASSERT_EQ(listed->size(), 2u);
    // The two are told apart by id, so the test does not depend on where the list puts a draft
    // without a time.
    const RecoveryDraft& bad = (*listed)[0].id == key ? (*listed)[0] : (*listed)[1];
    const RecoveryDraft& fine = (*listed)[0].id == key ? (*listed)[1] : (*listed)[0];
    // The id comes from the file's name, since the contents cannot be relied on. Even the file
    // that holds another draft's id is listed under the key that deletes it.
    EXPECT_EQ(bad.id, key);
    EXPECT_EQ(bad.name, kUnreadableDraftName);
    EXPECT_EQ(bad.error, kUnreadableDraftError);
    EXPECT_EQ(bad.originalPath, "");
    EXPECT_EQ(bad.markdown, "");
    EXPECT_EQ(bad.updatedAt, "");
    EXPECT_EQ(fine.name, "good.md");
    EXPECT_EQ(fine.error, "");
    // The damaged file is left for the user to delete; nothing removes it behind their back.
    EXPECT_TRUE(fs::exists(file));
  }
}

TEST_F(RecoveryStoreTest, ADraftCutShortInsideItsTextGivesAShortError) {
  const std::string key = "CUTSHORT0123";
  // A megabyte of text with no closing quote. An error that quoted what had been read so far would
  // itself be about a megabyte long.
  plant(key + ".json", R"({"id":")" + key + R"(","markdown":")" + std::string(1 << 20, 'a'));
  auto got = store().get(key);
  ASSERT_FALSE(got.has_value());
  // If the message does grow, the output shows only its beginning.
  EXPECT_LT(got.error().text().size(), 300u) << got.error().text().substr(0, 300);
  EXPECT_NE(got.error().text().find("parse error"), std::string::npos) << got.error().text().substr(0, 300);
}

TEST_F(RecoveryStoreTest, AFileEndingPastItsDraftStillReads) {
  // Only the first JSON value counts, as when the file was cut at the limit after a complete draft.
  plant("TRAILING0123.json",
        encodeDraft(RecoveryDraft{.id = "TRAILING0123", .name = "a.md", .markdown = "text"}) + "\n   garbage");
  // Cutting the input short makes one kind of damaged file; text after a complete draft is not
  // damage, so the garbage is ignored.
  auto got = store().get("TRAILING0123");
  ASSERT_TRUE(got.has_value()) << got.error().text();
  EXPECT_EQ(got->markdown, "text");
}

TEST_F(RecoveryStoreTest, ANamedPipeInADraftsPlaceNeitherBlocksNorLists) {
  fs::create_directories(folder());
  // Nobody opens the other end, so a store that opened the pipe in the ordinary blocking way would
  // wait here for ever.
  ASSERT_EQ(::mkfifo((folder() + "/PIPEDRAFT01.json").c_str(), 0600), 0);
  auto got = store().get("PIPEDRAFT01");
  ASSERT_FALSE(got.has_value());
  auto listed = store().list();
  ASSERT_TRUE(listed.has_value());
  // The pipe is left out altogether and not shown as an unreadable draft.
  EXPECT_TRUE(listed->empty());
}

TEST_F(RecoveryStoreTest, TheListIsNewestFirstAndIgnoresWhatIsNotADraft) {
  // Every file gets a text, valid or not, so the check for an empty text below shows that listing
  // leaves it out.
  auto draft = [](const char* id, const char* updatedAt) {
    return encodeDraft(
        RecoveryDraft{.id = id, .name = std::string(id) + ".md", .markdown = "secret text", .updatedAt = updatedAt});
  };
  // Planted out of order, so the result cannot be right merely by the order of writing.
  plant("OLDEST0123.json", draft("OLDEST0123", "2024-01-01T00:00:00Z"));
  plant("NEWEST0123.json", draft("NEWEST0123", "2024-03-01T00:00:00.5Z"));
  plant("MIDDLE0123.json", draft("MIDDLE0123", "2024-02-01T00:00:00Z"));
  // Not drafts: other suffixes (case counts), temporary files, keys outside
  // the pattern, a folder and a link with a draft's name.
  plant("NOTADRAFT01.txt", draft("NOTADRAFT01", "2025-01-01T00:00:00Z"));
  // The files that must be ignored carry the latest times, so any that slipped in would appear at
  // the head of the list.
  plant("UPPERCASE01.JSON", draft("UPPERCASE01", "2025-01-01T00:00:00Z"));
  plant(".recovery-abc123", draft("TEMPORARY01", "2025-01-01T00:00:00Z"));
  plant("short.json", draft("short", "2025-01-01T00:00:00Z"));
  plant("dot.ted.key0.json", draft("dot.ted.key0", "2025-01-01T00:00:00Z"));
  dir.mkdir("data/recovery/AFOLDER0123.json");
  // The link leads to a good draft, so following it would succeed and list the newest one twice or
  // as damaged.
  fs::create_symlink(folder() + "/NEWEST0123.json", folder() + "/ALINK012345.json");

  auto listed = store().list();
  ASSERT_TRUE(listed.has_value()) << listed.error().text();
  std::vector<std::string> ids;
  for (const RecoveryDraft& d : *listed) {
    ids.push_back(d.id);
    EXPECT_EQ(d.markdown, "") << d.id;
    EXPECT_EQ(d.name, d.id + ".md");
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"NEWEST0123", "MIDDLE0123", "OLDEST0123"}));
}

TEST_F(RecoveryStoreTest, AMissingFolderListsNothingAndRemovingWhatIsNotThereSucceeds) {
  auto listed = store().list();
  ASSERT_TRUE(listed.has_value());
  EXPECT_TRUE(listed->empty());
  EXPECT_TRUE(store().remove("NOSUCHKEY01").has_value());
  // Neither listing nor removing creates the folder.
  EXPECT_FALSE(fs::exists(folder()));
}

// --- The Reader's page calls ---

class ReaderRecovery : public testing::ReaderFixture {
 protected:
  ReaderRecovery() : ReaderFixture(true) {}

  std::string drafts() const { return data / "recovery"; }
  // Tests use this path, and a separate store on the same folder, to see the disk without going
  // through the Reader.
  std::string draftFile(const std::string& key) const { return drafts() + "/" + key + ".json"; }
  // What the page does: a sync through the bound page call.
  Result<Json> sync(const std::string& key, const std::string& markdown, bool keep = true,
                    const std::string& name = "a.md") {
    // The page call takes the name second and the keep flag last, unlike the helper, whose
    // defaults cover the usual case.
    return shell.call("Reader.SyncRecovery", Json::array({key, name, markdown, keep}));
  }
};

TEST_F(ReaderRecovery, SyncWritesTheCurrentKeysDraftAndDeletesItWhenNotKept) {
  const std::string path = dir.write("notes.md", "# 笔记\n");
  DocumentPtr doc = open(path);
  ASSERT_TRUE(sync(doc->recoveryKey, "# 笔记\n未保存\n", true, "notes.md").has_value());

  auto listed = shell.call("Reader.RecoveryDrafts");
  ASSERT_TRUE(listed.has_value()) << listed.error().text();
  ASSERT_EQ(listed->size(), 1u);
  const Json& draft = (*listed)[0];
  EXPECT_EQ(draft.size(), 6u);
  EXPECT_EQ(draft["id"], doc->recoveryKey);
  EXPECT_EQ(draft["name"], "notes.md");
  // The page sends no path. The Reader fills it in from the open document.
  EXPECT_EQ(draft["originalPath"], path);
  // The list carries no text, so the next check reads the draft through a store of its own.
  EXPECT_EQ(draft["markdown"], "");
  EXPECT_EQ(draft["error"], "");
  EXPECT_EQ(RecoveryStore(drafts()).get(doc->recoveryKey)->markdown, "# 笔记\n未保存\n");

  // When the draft is not kept, the text sent along has no effect.
  ASSERT_TRUE(sync(doc->recoveryKey, "whatever", false).has_value());
  EXPECT_FALSE(fs::exists(draftFile(doc->recoveryKey)));
  // Deleting again, with nothing there, is no error.
  EXPECT_TRUE(sync(doc->recoveryKey, "whatever", false).has_value());
}

TEST_F(ReaderRecovery, SyncOfAnotherKeyOrAfterClosingWritesNothingAndSucceeds) {
  DocumentPtr doc = open(dir.write("a.md", "a"));
  // Put there behind the Reader's back, as if left by an earlier run.
  RecoveryStore(drafts()).put(RecoveryDraft{.id = "EARLIERRUN01", .name = "old.md", .markdown = "old"});
  const std::string before = readFile(draftFile("EARLIERRUN01"));
  const struct {
    const char* what;
    std::string key;
    bool keep;
  } cases[] = {
      {"empty key", "", true},
      {"a key of an earlier run", "EARLIERRUN01", true},
      {"deleting under a key of an earlier run", "EARLIERRUN01", false},
      {"a key outside the pattern", "../../escape", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A key that is not current is ignored before it is checked, so even one outside the pattern
    // succeeds instead of failing. A late sync from the page is thus no error.
    EXPECT_TRUE(sync(c.key, "new text", c.keep).has_value());
  }
  EXPECT_EQ(readFile(draftFile("EARLIERRUN01")), before);
  EXPECT_EQ(namesIn(drafts()), std::vector<std::string>{"EARLIERRUN01.json"});

  reader.close();
  // The document object still holds its key after closing, but that key is no longer the Reader's
  // current one.
  EXPECT_TRUE(sync(doc->recoveryKey, "after closing").has_value());
  EXPECT_EQ(namesIn(drafts()), std::vector<std::string>{"EARLIERRUN01.json"});
}

TEST_F(ReaderRecovery, ALostPageLeavesItsDraftAndTheReloadedPageStartsANewContext) {
  DocumentPtr doc = open(dir.write("a.md", "a"));
  // Losing the page has to clear this mark, since the reloaded page shows the document without the
  // edits.
  reader.SetDirty(true);
  ASSERT_TRUE(sync(doc->recoveryKey, "a and unsaved text").has_value());
  ASSERT_TRUE(shell.window()->edited());

  shell.window()->losePage();

  // The reloaded page gets the same document under a new key, unedited.
  DocumentPtr current = reader.Current();
  ASSERT_TRUE(current);
  // The same revision means the document was not loaded again; only the key is new.
  EXPECT_EQ(current->revision, doc->revision);
  EXPECT_EQ(current->markdown, "a");
  EXPECT_NE(current->recoveryKey, doc->recoveryKey);
  EXPECT_EQ(current->recoveryKey, reader.RecoveryKey());
  EXPECT_FALSE(shell.window()->edited());
  // Its report of a clean document deletes nothing, and the lost text stays.
  ASSERT_TRUE(sync(current->recoveryKey, "a", false).has_value());
  // The old key is no longer current, so a request to delete under it succeeds without deleting.
  // Had the key stayed the same, the reloaded page's clean report would have destroyed the only
  // copy of the lost text.
  ASSERT_TRUE(sync(doc->recoveryKey, "a", false).has_value());
  EXPECT_EQ(RecoveryStore(drafts()).get(doc->recoveryKey)->markdown, "a and unsaved text");
}

TEST_F(ReaderRecovery, QuittingDeletesTheDraftAndLaterSyncsWriteNothing) {
  DocumentPtr doc = open(dir.write("a.md", "a"));
  ASSERT_TRUE(sync(doc->recoveryKey, "unsaved").has_value());
  ASSERT_EQ(namesIn(drafts()), std::vector<std::string>{doc->recoveryKey + ".json"});
  shell.quit();
  shell.pumpUi();
  // Quitting is a deliberate end, so the draft goes, unlike after a lost page.
  EXPECT_EQ(namesIn(drafts()), std::vector<std::string>{});
  // A page that syncs once more on its way out leaves nothing behind.
  EXPECT_TRUE(sync(doc->recoveryKey, "unsaved, later").has_value());
  EXPECT_EQ(namesIn(drafts()), std::vector<std::string>{});
}

TEST_F(ReaderRecovery, EveryChangeOfEditingContextDropsTheCurrentDraft) {
  const std::string first = dir.write("first.md", "one\n");
  const std::string second = dir.write("second.md", "two\n");
  const struct {
    const char* what;
    std::function<void()> change;
    // The two flags are independent. Saving changes the key without a question, while a confirmed
    // reload asks but keeps the key, although it too drops the draft.
    bool asks;
    bool keyChanges;
  } cases[] = {
      {"loading another document", [&] { open(second); }, true, true},
      {"opening the same file again", [&] { open(first); }, true, true},
      {"a confirmed reload", [&] { ASSERT_TRUE(reader.Reload().has_value()); }, true, false},
      {"a new document", [&] { ASSERT_TRUE(*reader.Reset()); }, true, true},
      {"saving",
       [&] {
         auto saved = reader.Save(nullptr, "saved\n", reader.Current()->revision, false);
         ASSERT_TRUE(saved.has_value()) << saved.error().text();
       },
       false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Gives each round the same start: the first document, clean, under a key read afresh on the
    // next line.
    open(first);
    const std::string key = reader.RecoveryKey();
    ASSERT_TRUE(sync(key, "unsaved").has_value());
    // Without unsaved edits there would be no question, and the count below would not match.
    reader.SetDirty(true);
    const size_t asked = shell.messages().size();
    // The answer has to be queued before the change, which asks while it runs.
    if (c.asks) shell.answerMessage(std::optional<int>(kDiscard));
    c.change();
    EXPECT_EQ(shell.messages().size(), asked + (c.asks ? 1 : 0));
    EXPECT_FALSE(fs::exists(draftFile(key)));
    EXPECT_EQ(reader.RecoveryKey() != key, c.keyChanges);
    // Clears the mark so that opening the first file in the next round asks nothing.
    reader.SetDirty(false);
  }
  // A failed drop is reported as a notice, so an empty list confirms that every drop worked.
  EXPECT_EQ(notices(), std::vector<std::string>{});
}

TEST_F(ReaderRecovery, ASaveOfANewDocumentDeletesItsDraft) {
  ASSERT_TRUE(*reader.Reset());
  const std::string key = reader.RecoveryKey();
  // A generated key has 26 characters, well inside the 10 to 80 that the store accepts.
  ASSERT_EQ(key.size(), 26u);
  ASSERT_TRUE(sync(key, "new text", true, "未命名.md").has_value());
  // A new document has no file yet, so its draft names no original.
  EXPECT_EQ(RecoveryStore(drafts()).get(key)->originalPath, "");
  // The chosen name has no extension; the file is expected as new.md below.
  shell.answerSave(std::optional<std::string>(dir / "new"));
  auto saved = reader.Save(nullptr, "new text", 0, true);
  ASSERT_TRUE(saved.has_value()) << saved.error().text();
  EXPECT_FALSE(fs::exists(draftFile(key)));
  EXPECT_EQ(readFile(dir / "new.md"), "new text");
}

TEST_F(ReaderRecovery, AFailedDropBecomesANoticeAndTheLoadGoesOn) {
  DocumentPtr first = open(dir.write("a.md", "a"));
  // A folder in the draft's place cannot be deleted as a file.
  data.mkdir("recovery/" + first->recoveryKey + ".json/inside");
  // Opening the second document drops the draft of the first, which fails on the folder planted
  // there. The load must not depend on that clean-up.
  DocumentPtr second = open(dir.write("b.md", "b"));
  ASSERT_TRUE(second);
  EXPECT_EQ(reader.Current(), second);
  ASSERT_EQ(notices().size(), 1u);
  // The notice ends with the system's own text for the error, here the one for a directory.
  EXPECT_EQ(notices()[0], "旧恢复副本未能清理：" + Error::system(EISDIR).text());
}

TEST_F(ReaderRecovery, WithoutADataFolderTheDropIsReportedAndTheCallsFail) {
  FakeShell bare;
  Reader other(bare);
  other.ready();
  // Picks out the notices about drafts by their opening words, so others do not disturb the
  // comparison.
  auto dropNotices = [&] {
    std::vector<std::string> texts;
    for (const auto& event : bare.events(events::kNotice))
      if (event.payload.get<std::string>().starts_with("旧恢复副本")) texts.push_back(event.payload.get<std::string>());
    return texts;
  };
  auto opened = other.openPath(dir.write("a.md", "a"));
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(dropNotices(), std::vector<std::string>{});  // no key yet, nothing to drop
  // Now there is a key from the first load to drop. The missing folder makes that fail, yet the
  // document opens.
  ASSERT_TRUE(other.openPath(dir / "a.md").has_value());
  EXPECT_EQ(dropNotices(), std::vector<std::string>{"旧恢复副本未能清理：no data folder"});
  // The key is the current one, so the call is not ignored as a stale sync but goes on to the
  // missing store and reports it.
  EXPECT_EQ(other.SyncRecovery(other.RecoveryKey(), "a.md", "x", true).error().text(), "no data folder");
  EXPECT_EQ(other.RecoveryDrafts().error().text(), "no data folder");
  other.close();
  bare.joinTasks();
}

TEST_F(ReaderRecovery, TheCurrentDraftCannotBeDeletedButOthersCan) {
  DocumentPtr doc = open(dir.write("a.md", "a"));
  ASSERT_TRUE(sync(doc->recoveryKey, "unsaved").has_value());
  // A draft under a key that is not current stands for one left by an earlier run.
  ASSERT_TRUE(RecoveryStore(drafts()).put(RecoveryDraft{.id = "EARLIERRUN01", .name = "old.md", .markdown = "old"}));

  auto refused = shell.call("Reader.DeleteRecovery", Json::array({doc->recoveryKey}));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(), "当前编辑的恢复副本不能删除，请先保存或离开文档");
  // The refusal comes before any deletion.
  EXPECT_TRUE(fs::exists(draftFile(doc->recoveryKey)));

  EXPECT_EQ(shell.call("Reader.DeleteRecovery", Json::array({"bad/key"})).error().text(), kInvalidDraftKey);
  EXPECT_TRUE(shell.call("Reader.DeleteRecovery", Json::array({"EARLIERRUN01"})).has_value());
  EXPECT_FALSE(fs::exists(draftFile("EARLIERRUN01")));
  // Deleting what is already gone succeeds, so the page may repeat a request.
  EXPECT_TRUE(shell.call("Reader.DeleteRecovery", Json::array({"NEVERTHERE01"})).has_value());
}

TEST_F(ReaderRecovery, RestoringMakesTheDraftCurrentSoSyncsUpdateItAndDeletingIsRefused) {
  DocumentPtr doc = open(dir.write("a.md", "a"));
  ASSERT_TRUE(sync(doc->recoveryKey, "unsaved edits").has_value());
  ASSERT_TRUE(RecoveryStore(drafts()).put(
      RecoveryDraft{.id = "EARLIERRUN01", .name = "old.md", .originalPath = "/gone/old.md", .markdown = "old text"}));
  // Kept from before the restore, because writing the draft again would stamp it with a new time.
  const RecoveryDraft stored = *RecoveryStore(drafts()).get("EARLIERRUN01");
  reader.SetDirty(true);
  // The open document has unsaved edits, so the restore asks first; this answer lets it go on.
  shell.answerMessage(std::optional<int>(kDiscard));

  auto restored = shell.call("Reader.RestoreRecovery", Json::array({"EARLIERRUN01"}));
  ASSERT_TRUE(restored.has_value()) << restored.error().text();
  EXPECT_EQ((*restored)["id"], "EARLIERRUN01");
  EXPECT_EQ((*restored)["name"], "old.md");
  EXPECT_EQ((*restored)["originalPath"], "/gone/old.md");
  EXPECT_EQ((*restored)["markdown"], "old text");
  // The page is given the time at which the draft was last stored, not that of the restore.
  EXPECT_EQ((*restored)["updatedAt"], stored.updatedAt);
  EXPECT_EQ(shell.messages().size(), 1u);

  // The reset dropped the document and its draft; the restored key is current.
  EXPECT_EQ(reader.Current(), nullptr);
  EXPECT_FALSE(fs::exists(draftFile(doc->recoveryKey)));
  // The draft keeps its id as the current key, so later syncs replace this file instead of
  // starting a second one.
  EXPECT_EQ(reader.RecoveryKey(), "EARLIERRUN01");
  RecoveryDraft rewritten = *RecoveryStore(drafts()).get("EARLIERRUN01");
  // Restoring does not use the draft up: it stays on disk with its text and old path, so a crash
  // right afterwards loses nothing.
  EXPECT_EQ(rewritten.markdown, "old text");
  EXPECT_EQ(rewritten.originalPath, "/gone/old.md");

  // The same draft could have been deleted before the restore; being current now protects it.
  EXPECT_EQ(reader.DeleteRecovery("EARLIERRUN01").error().text(), "当前编辑的恢复副本不能删除，请先保存或离开文档");
  ASSERT_TRUE(sync("EARLIERRUN01", "old text, edited", true, "old.md").has_value());
  EXPECT_EQ(RecoveryStore(drafts()).get("EARLIERRUN01")->markdown, "old text, edited");
  // Synced without a document open, the draft no longer names the old path.
  EXPECT_EQ(RecoveryStore(drafts()).get("EARLIERRUN01")->originalPath, "");
}

TEST_F(ReaderRecovery, DecliningTheRestoreChangesNothing) {
  DocumentPtr doc = open(dir.write("a.md", "a"));
  ASSERT_TRUE(sync(doc->recoveryKey, "unsaved edits").has_value());
  ASSERT_TRUE(RecoveryStore(drafts()).put(RecoveryDraft{.id = "EARLIERRUN01", .name = "old.md", .markdown = "old"}));
  const std::string draftBefore = readFile(draftFile("EARLIERRUN01"));
  reader.SetDirty(true);
  shell.answerMessage(std::optional<int>(kCancel));

  auto restored = shell.call("Reader.RestoreRecovery", Json::array({"EARLIERRUN01"}));
  ASSERT_TRUE(restored.has_value());
  // Declining is not an error: the call succeeds with null, which the page must tell apart from a
  // draft.
  EXPECT_TRUE(restored->is_null());
  EXPECT_EQ(reader.Current(), doc);
  EXPECT_EQ(reader.RecoveryKey(), doc->recoveryKey);
  EXPECT_EQ(RecoveryStore(drafts()).get(doc->recoveryKey)->markdown, "unsaved edits");
  // The byte comparison includes the time, so the draft was not even rewritten.
  EXPECT_EQ(readFile(draftFile("EARLIERRUN01")), draftBefore);
}

TEST_F(ReaderRecovery, AnUnreadableDraftIsNotRestoredAndNothingChanges) {
  DocumentPtr doc = open(dir.write("a.md", "a"));
  const std::string broken = data.write("recovery/BROKENDRAFT1.json", R"({"id":"BROKENDRAFT1","markdown":"cut sh)");
  // Three different reasons to fail: a file cut short, a key with no file, and a key outside the
  // pattern. Only the last has a fixed message to compare.
  for (const char* id : {"BROKENDRAFT1", "NOSUCHDRAFT1", "../../a"}) {
    SCOPED_TRACE(id);
    auto restored = reader.RestoreRecovery(id);
    ASSERT_FALSE(restored.has_value());
    if (std::string(id) == "../../a") { EXPECT_EQ(restored.error().text(), kInvalidDraftKey); }
    // The open document must survive: a restore that reset the Reader before reading the draft
    // would fail here with nothing left open.
    EXPECT_EQ(reader.Current(), doc);
    EXPECT_EQ(reader.RecoveryKey(), doc->recoveryKey);
  }
  EXPECT_TRUE(shell.messages().empty());
  EXPECT_TRUE(fs::exists(broken));
}

TEST_F(ReaderRecovery, DiscardingTheActiveDraftForgetsTheKey) {
  DocumentPtr doc = open(dir.write("a.md", "a"));
  ASSERT_TRUE(sync(doc->recoveryKey, "unsaved").has_value());
  reader.discardActiveRecovery();
  EXPECT_FALSE(fs::exists(draftFile(doc->recoveryKey)));
  // An empty key means that no draft is current, so no key the page may still hold can match a
  // real one.
  EXPECT_EQ(reader.RecoveryKey(), "");
  // The page still holds the old key; its syncs are ignored from now on.
  EXPECT_TRUE(sync(doc->recoveryKey, "late").has_value());
  EXPECT_EQ(namesIn(drafts()), std::vector<std::string>{});
}

}  // namespace
}  // namespace ombrel
