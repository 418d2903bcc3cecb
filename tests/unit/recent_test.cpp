// Recent documents: the store's file (order, limit, format, damaged and
// hostile files) and the Reader's page calls against the scripted shell,
// with every load recorded in the system's list and in the store.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>

#include "history/recent.h"
#include "history/recent_json.h"
#include "reader/reader.h"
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

// The offset may be Z or a signed hour and minute, so the pattern holds in whatever time zone the
// machine runs. A fraction of a second does not match.
const std::regex kLocalTimestamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))");

// Keeps the order of the entries, so comparing the result checks the sequence as well as the
// contents.
std::vector<std::string> pathsOf(const std::vector<RecentDocument>& entries) {
  std::vector<std::string> paths;
  for (const auto& entry : entries) paths.push_back(entry.path);
  return paths;
}

// The fixed old default time lets a test tell an entry that kept its time from one that was
// stamped anew.
std::string entryJson(const std::string& path, const char* openedAt = "2001-02-03T04:05:06Z") {
  return Json{{"path", path}, {"name", fs::path(path).filename().string()}, {"openedAt", openedAt}, {"missing", false}}
      .dump();
}

// --- The store ---

class RecentStoreTest : public ::testing::Test {
 protected:
  std::string file() const { return dir / "data/recent.json"; }

  Scratch dir;
  // Declared after the scratch folder because members are initialised in order and the path is
  // built from it. The data folder itself does not exist until a test or the store makes it.
  RecentStore store{dir / "data/recent.json"};
};

TEST_F(RecentStoreTest, AddingPutsTheEntryFirstWithAFreshTimeAndNeverTwice) {
  // The path added next sits in the middle, so the addition has to take it out of second place and
  // put it in front while the other two keep their order.
  dir.write("data/recent.json", "[" + entryJson("/a.md") + "," + entryJson("/b.md") + "," + entryJson("/c.md") + "]");
  ASSERT_TRUE(store.add("/b.md"));
  auto entries = store.read();
  ASSERT_TRUE(entries.has_value());
  EXPECT_EQ(pathsOf(*entries), (std::vector<std::string>{"/b.md", "/a.md", "/c.md"}));
  EXPECT_NE((*entries)[0].openedAt, "2001-02-03T04:05:06Z");
  EXPECT_TRUE(std::regex_match((*entries)[0].openedAt, kLocalTimestamp)) << (*entries)[0].openedAt;
  EXPECT_EQ((*entries)[0].name, "b.md");
  // Moving one entry must not restamp its neighbours.
  EXPECT_EQ((*entries)[1].openedAt, "2001-02-03T04:05:06Z");
  // Identity is the path byte for byte: no case folding, no cleaning.
  ASSERT_TRUE(store.add("/B.md"));
  // This names the same file as /a.md on disk, yet it becomes an entry of its own, which is why
  // five paths are expected and not four.
  ASSERT_TRUE(store.add("/./a.md"));
  EXPECT_EQ(pathsOf(*store.read()), (std::vector<std::string>{"/./a.md", "/B.md", "/b.md", "/a.md", "/c.md"}));
}

TEST_F(RecentStoreTest, TheThirteenthDocumentDropsTheOldest) {
  // Each addition goes to the front. After thirteen the list would run from doc13 down to doc1,
  // and the limit of twelve cuts off doc1, leaving doc2 last.
  for (int i = 1; i <= 13; ++i) ASSERT_TRUE(store.add("/doc" + std::to_string(i) + ".md"));
  auto entries = store.read();
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 12u);
  EXPECT_EQ(entries->front().path, "/doc13.md");
  EXPECT_EQ(entries->back().path, "/doc2.md");
}

TEST_F(RecentStoreTest, AHandEditedFileOfTwentyEntriesYieldsTwelveAndTheNextAdditionWritesTwelve) {
  std::string json = "[";
  for (int i = 1; i <= 20; ++i) json += (i > 1 ? "," : "") + entryJson("/doc" + std::to_string(i) + ".md");
  dir.write("data/recent.json", json + "]");
  auto entries = store.read();
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 12u);
  // Reading keeps the first twelve in file order and ignores the times, which are all equal here.
  EXPECT_EQ(entries->back().path, "/doc12.md");

  ASSERT_TRUE(store.add("/new.md"));
  Json written = Json::parse(readFile(file()));
  ASSERT_EQ(written.size(), 12u);
  EXPECT_EQ(written[0]["path"], "/new.md");
  // The new path takes the first place and doc1 to doc11 fill the other eleven, so doc12, the last
  // one read, falls out.
  EXPECT_EQ(written[11]["path"], "/doc11.md");
}

TEST_F(RecentStoreTest, TheFileIsACompactArrayWithKeysInOrderAndPrivateBits) {
  // With no mask the modes checked below are exactly those the store asked for. Under a usual
  // mask, a file created too open could still look private. The old mask is put back before the
  // first assertion, since a failed one leaves the test at once.
  const mode_t previous = ::umask(0);
  Status added = store.add("/docs/笔记.md");
  ::umask(previous);
  ASSERT_TRUE(added.has_value()) << added.error().text();
  const std::string bytes = readFile(file());
  // The match covers the whole file, so a space, a trailing line break, an extra key or another
  // key order would fail it.
  EXPECT_TRUE(std::regex_match(
      bytes, std::regex(R"re(\[\{"path":"/docs/笔记.md","name":"笔记.md","openedAt":"[^"]+","missing":false\}\])re")))
      << bytes;
  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((dir / "data").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A temporary file that outlived the write would show up here.
  for (const auto& entry : fs::directory_iterator(dir / "data"))
    EXPECT_EQ(entry.path().filename(), "recent.json") << "left behind: " << entry.path();
}

TEST_F(RecentStoreTest, ListingMarksFilesThatAreGoneOrNotRegularWithoutRewritingTheFile) {
  const std::string present = dir.write("present.md", "x");
  const std::string deleted = dir.write("deleted.md", "x");
  const std::string folder = dir.write("folder.md", "x");
  const std::string linked = dir / "linked.md";
  const std::string dangling = dir / "dangling.md";
  fs::create_symlink(present, linked);
  fs::create_symlink(dir / "nowhere.md", dangling);
  // The dangling link is accepted too: adding does not demand that the path lead to a file.
  for (const std::string& path : {present, deleted, folder, linked, dangling}) ASSERT_TRUE(store.add(path));
  fs::remove(deleted);
  fs::remove(folder);
  // The path exists again but is now a directory, so a mere test for existence would wrongly call
  // it present.
  fs::create_directory(folder);
  const std::string before = readFile(file());

  auto entries = store.list();
  ASSERT_TRUE(entries.has_value());
  std::map<std::string, bool> missing;
  // Collected by path, so this test does not depend on the order of the list.
  for (const auto& entry : *entries) missing[entry.path] = entry.missing;
  EXPECT_EQ(missing, (std::map<std::string, bool>{
                         {present, false}, {deleted, true}, {folder, true}, {linked, false}, {dangling, true}}));
  // The flag is worked out at listing time and lives only in the returned entries; the stored one
  // stays false even for the dangling link.
  EXPECT_EQ(readFile(file()), before);
  EXPECT_EQ(before.find("\"missing\":true"), std::string::npos);
}

TEST_F(RecentStoreTest, AMissingFileIsAnEmptyListAndRemovingAnUnknownPathChangesNothing) {
  auto empty = store.list();
  ASSERT_TRUE(empty.has_value());
  // The absence of the file is the normal first run, so it gives an empty list and not an error.
  EXPECT_TRUE(empty->empty());
  ASSERT_TRUE(store.add("/a.md"));
  ASSERT_TRUE(store.add("/b.md"));
  // An unknown path counts as success, since the entry is not in the list afterwards either way.
  ASSERT_TRUE(store.remove("/unknown.md"));
  EXPECT_EQ(pathsOf(*store.read()), (std::vector<std::string>{"/b.md", "/a.md"}));
  ASSERT_TRUE(store.remove("/a.md"));
  EXPECT_EQ(pathsOf(*store.read()), std::vector<std::string>{"/b.md"});
}

TEST_F(RecentStoreTest, AnUndecodableFileFailsReadingAndAddingUntilTheListIsCleared) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"not JSON", "recent documents"},
      {"cut short", "[" + entryJson("/a.md").substr(0, 20)},
      {"an object", "{\"path\":\"/a.md\"}"},
      {"an entry that is a number", "[1]"},
      {"an entry that is an array", "[[]]"},
      {"a path that is a number", R"([{"path":5}])"},
      {"missing that is a string", R"([{"path":"/a.md","missing":"no"}])"},
      {"a bad entry past the twelfth",
       [] {
         // Fourteen good entries come before the bad one. A reader that stopped after the twelfth
         // would accept this file, so the failure shows that the entries past the limit are
         // decoded too.
         std::string json = "[";
         for (int i = 0; i < 14; ++i) json += entryJson("/d" + std::to_string(i) + ".md") + ",";
         return json + R"({"path":[]}])";
       }()},
      {"trailing garbage", "[]]"},
      {"invalid UTF-8", "[{\"path\":\"/\xff.md\"}]"},
      {"deeply nested", std::string(100000, '[') + std::string(100000, ']')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("data/recent.json", c.bytes);
    auto listed = store.list();
    ASSERT_FALSE(listed.has_value());
    EXPECT_FALSE(listed.error().text().empty());
    // An addition that treated the unreadable file as empty would overwrite whatever the user
    // could still save from it. The byte comparison below checks that neither failed call touched
    // it.
    EXPECT_FALSE(store.add("/new.md").has_value());
    EXPECT_FALSE(store.remove("/a.md").has_value());
    EXPECT_EQ(readFile(file()), c.bytes);
  }
  // Clearing writes a fresh list without reading the broken one.
  ASSERT_TRUE(store.remove(""));
  // The empty path stands for the whole list. The file stays in place and holds an empty array.
  EXPECT_EQ(readFile(file()), "[]");
  ASSERT_TRUE(store.add("/new.md"));
  EXPECT_EQ(pathsOf(*store.list()), std::vector<std::string>{"/new.md"});
}

TEST_F(RecentStoreTest, LenientFormsStillRead) {
  const struct {
    const char* what;
    std::string bytes;
    // A null entry is not skipped: it becomes an entry with an empty path and keeps its position,
    // hence the empty string before /a.md in the last case.
    std::vector<std::string> paths;
  } cases[] = {
      {"null", "null", {}},
      {"empty array", " [ ] ", {}},
      {"unknown keys of any shape", R"([{"path":"/a.md","extra":{"deep":[1,{"x":null}]},"more":7}])", {"/a.md"}},
      {"null fields", R"([{"path":"/a.md","name":null,"openedAt":null,"missing":null}])", {"/a.md"}},
      {"a null entry", R"([null,{"path":"/a.md"}])", {"", "/a.md"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("data/recent.json", c.bytes);
    auto entries = store.read();
    ASSERT_TRUE(entries.has_value()) << entries.error().text();
    EXPECT_EQ(pathsOf(*entries), c.paths);
  }
}

TEST_F(RecentStoreTest, WhatIsNotAPlainFileInTheListsPlaceIsRefusedWithoutBlocking) {
  fs::create_directories(dir / "data");
  // Opening a pipe for reading normally waits for a writer, and there is none here, so a plain
  // open would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
  auto fromPipe = store.list();
  ASSERT_FALSE(fromPipe.has_value());
  EXPECT_EQ(fromPipe.error().systemCode(), EINVAL);
  fs::remove(file());

  fs::create_directory(file());
  auto fromFolder = store.list();
  ASSERT_FALSE(fromFolder.has_value());
  EXPECT_EQ(fromFolder.error().systemCode(), EISDIR);
  fs::remove(file());

  dir.write("data/recent.json", "[" + entryJson("/a.md") + "]");
  // The file grows by zero bytes to one byte over the limit. The expected code is about size, so
  // the refusal does not come from parsing the padding.
  fs::resize_file(file(), kMostRecentFileBytes + 1);
  auto fromHuge = store.list();
  ASSERT_FALSE(fromHuge.has_value());
  EXPECT_EQ(fromHuge.error().systemCode(), EFBIG);
}

TEST_F(RecentStoreTest, AFailedWriteLeavesTheOldList) {
  ASSERT_TRUE(store.add("/a.md"));
  const std::string before = readFile(file());
  // A file where the folder must be: the store cannot create its folder.
  RecentStore blocked(dir.write("blocker", "x") + "/recent.json");
  EXPECT_FALSE(blocked.add("/b.md").has_value());
  // Clearing does not need the old list, so this failure comes from writing.
  EXPECT_FALSE(blocked.remove("").has_value());
  EXPECT_EQ(readFile(file()), before);
}

// --- The Reader's page calls ---

class ReaderRecent : public testing::ReaderFixture {
 protected:
  ReaderRecent() : ReaderFixture(true) {}

  // Goes through the page call, not the store. It uses EXPECT because the ASSERT macros cannot
  // return from a function with a value; a failed call is recorded and then gives an empty list.
  std::vector<std::string> listed() {
    auto entries = shell.call("Reader.Recent");
    EXPECT_TRUE(entries.has_value()) << (entries ? "" : entries.error().text());
    std::vector<std::string> paths;
    if (entries)
      for (const Json& entry : *entries) paths.push_back(entry["path"]);
    return paths;
  }
};

TEST_F(ReaderRecent, EveryLoadGoesToTheSystemsListAndToTheStore) {
  const std::string a = dir.write("a.md", "a");
  const std::string b = dir.write("b.md", "b");
  open(a);
  open(b);
  open(a);
  // The scripted system list keeps one record per load, oldest first and with repeats, while the
  // store holds each path once, newest first. Three loads therefore give three records but two
  // entries.
  EXPECT_EQ(shell.recentPaths(), (std::vector<std::string>{a, b, a}));
  EXPECT_EQ(listed(), (std::vector<std::string>{a, b}));

  auto entries = shell.call("Reader.Recent");
  ASSERT_TRUE(entries.has_value());
  const Json& first = (*entries)[0];
  EXPECT_EQ(first.size(), 4u);
  EXPECT_EQ(first["name"], "a.md");
  EXPECT_EQ(first["missing"], false);
  EXPECT_TRUE(std::regex_match(first["openedAt"].get<std::string>(), kLocalTimestamp));
}

TEST_F(ReaderRecent, OpenRecentOpensOnlyListedPaths) {
  const std::string a = dir.write("a.md", "a");
  const std::string b = dir.write("b.md", "b");
  open(a);
  open(b);
  auto opened = shell.call("Reader.OpenRecent", Json::array({a}));
  ASSERT_TRUE(opened.has_value()) << opened.error().text();
  EXPECT_EQ((*opened)["path"], a);
  // Opening from the list is a load like any other, so a moves ahead of b, which had been in
  // front.
  EXPECT_EQ(listed(), (std::vector<std::string>{a, b}));

  // The file exists and could be loaded, so the refusal can only come from its absence in the
  // list.
  const std::string stranger = dir.write("stranger.md", "s");
  const size_t recorded = shell.recentPaths().size();
  auto refused = shell.call("Reader.OpenRecent", Json::array({stranger}));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(), "此文件已不在最近文档中，请重新选择文件");
  EXPECT_EQ(reader.Current()->path, a);
  EXPECT_EQ(shell.recentPaths().size(), recorded);

  // A listed file that is gone fails in the load, with the load's own message.
  fs::remove(b);
  auto gone = reader.OpenRecent(b);
  ASSERT_FALSE(gone.has_value());
  // The path is still listed, so the membership check passes and the error must be a different
  // one.
  EXPECT_NE(gone.error().text(), "此文件已不在最近文档中，请重新选择文件");
  EXPECT_EQ(reader.Current()->path, a);
}

TEST_F(ReaderRecent, ClearingEmptiesBothListsAndRemovingOneEntryKeepsTheRest) {
  const std::string a = dir.write("a.md", "a");
  const std::string b = dir.write("b.md", "b");
  open(a);
  open(b);
  ASSERT_TRUE(shell.call("Reader.RemoveRecent", Json::array({"/not/listed.md"})).has_value());
  EXPECT_EQ(listed(), (std::vector<std::string>{b, a}));
  ASSERT_TRUE(shell.call("Reader.RemoveRecent", Json::array({a})).has_value());
  EXPECT_EQ(listed(), std::vector<std::string>{b});
  // Removing one entry changes the store alone; the system's list still has both loads.
  EXPECT_EQ(shell.recentPaths().size(), 2u);

  ASSERT_TRUE(shell.call("Reader.ClearRecent").has_value());
  EXPECT_EQ(listed(), std::vector<std::string>{});
  EXPECT_EQ(shell.recentPaths(), std::vector<std::string>{});
}

TEST_F(ReaderRecent, ABrokenListFailsTheCallsIsLoggedOnLoadAndIsRepairedByClearing) {
  const std::string a = dir.write("a.md", "a");
  data.write("recent.json", "{broken");
  ::testing::internal::CaptureStderr();
  // The load succeeds although it cannot be recorded in the store. That failure only goes to
  // standard error, so the capture has to surround this call.
  DocumentPtr doc = open(a);
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(doc);
  EXPECT_NE(log.find("recent documents: "), std::string::npos) << log;
  // One list failing does not keep the load out of the other.
  EXPECT_EQ(shell.recentPaths(), std::vector<std::string>{a});

  EXPECT_FALSE(shell.call("Reader.Recent").has_value());
  EXPECT_FALSE(shell.call("Reader.OpenRecent", Json::array({a})).has_value());
  EXPECT_FALSE(shell.call("Reader.RemoveRecent", Json::array({a})).has_value());
  ASSERT_TRUE(shell.call("Reader.ClearRecent").has_value());
  EXPECT_EQ(listed(), std::vector<std::string>{});
  open(a);
  EXPECT_EQ(listed(), std::vector<std::string>{a});
}

TEST_F(ReaderRecent, AFailingSystemListIsReportedAfterTheStoreWasEmptied) {
  open(dir.write("a.md", "a"));
  shell.failClearRecent(Error::message("recent list unavailable"));
  auto cleared = shell.call("Reader.ClearRecent");
  ASSERT_FALSE(cleared.has_value());
  EXPECT_EQ(cleared.error().text(), "recent list unavailable");
  // The store is emptied first, so an error from the system's list reaches the caller but does not
  // bring the entries back.
  EXPECT_EQ(listed(), std::vector<std::string>{});
}

TEST_F(ReaderRecent, AStoreThatCannotBeWrittenLeavesTheSystemsListAlone) {
  open(dir.write("a.md", "a"));
  // A folder in the list file's place: the clear's rename fails.
  fs::remove(data / "recent.json");
  data.mkdir("recent.json/inside");
  EXPECT_FALSE(shell.call("Reader.ClearRecent").has_value());
  // The order is store first, then system, and a failed store stops the call, so the one recorded
  // load is still there.
  EXPECT_EQ(shell.recentPaths().size(), 1u);
}

TEST_F(ReaderRecent, WithoutADataFolderTheCallsFailAndLoadsStillRecordTheSystemsList) {
  FakeShell bare;
  Reader other(bare);
  other.bindPageCalls();
  other.ready();
  const std::string a = dir.write("a.md", "a");
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(other.openPath(a).has_value());
  // Having no store at all is not logged on each load, unlike a store whose file is broken.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(bare.recentPaths(), std::vector<std::string>{a});
  for (const char* call : {"Reader.Recent", "Reader.ClearRecent"}) {
    auto result = bare.call(call);
    ASSERT_FALSE(result.has_value()) << call;
    EXPECT_EQ(result.error().text(), "no data folder");
  }
  EXPECT_EQ(bare.call("Reader.OpenRecent", Json::array({a})).error().text(), "no data folder");
  EXPECT_EQ(bare.call("Reader.RemoveRecent", Json::array({a})).error().text(), "no data folder");
  // The failed clear above did not reach the system's list.
  EXPECT_EQ(bare.recentPaths(), std::vector<std::string>{a});
  // The store is made once per run: a folder that appears later is not used.
  bare.setDataFolder(data.path());
  EXPECT_EQ(bare.call("Reader.Recent").error().text(), "no data folder");
  // Both objects are local to this test. The reader is closed and the shell's tasks are joined
  // while both still exist; the reader, declared second, is destroyed first.
  other.close();
  bare.joinTasks();
}

}  // namespace
}  // namespace ombrel
