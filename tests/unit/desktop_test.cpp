// The window's lifecycle against the scripted shell: the preferences file
// read at start-up and written on every switch, background mode with its
// tray, closing the window and quitting in each mode, activation, and
// revealing the document's file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>

#include "contract/page_calls.h"
#include "desktop/preferences.h"
#include "desktop/tray_icon.h"
#include "reader/reader.h"
#include "shell/fake/fake_shell.h"
#include "support/scratch.h"

namespace ombrel {
namespace {

using shell::FakeShell;
using testing::readFile;
using testing::Scratch;

constexpr int kCancel = 0;
constexpr int kDiscard = 1;
constexpr const char* kOn = R"({"background":true})";
constexpr const char* kOff = R"({"background":false})";

bool exists(const std::string& path) { return std::filesystem::exists(std::filesystem::symlink_status(path)); }

int count(const std::vector<std::string>& calls, const std::string& call) {
  return int(std::count(calls.begin(), calls.end(), call));
}

// Files other than `keep` in `folder`: leftovers of a replacement.
std::vector<std::string> others(const std::string& folder, const std::string& keep) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename() != keep) names.push_back(entry.path().filename());
  return names;
}

// A program started on a data folder that the test prepared.
class Desktop : public ::testing::Test {
 protected:
  Desktop() : reader(shell) {
    shell.setDataFolder(data.path());
    reader.bindPageCalls();
  }
  ~Desktop() override {
    reader.close();
    shell.joinTasks();
    EXPECT_EQ(shell.threadFaults(), std::vector<std::string>{});
  }

  void start(std::optional<std::string> preferences = std::nullopt) {
    if (preferences) data.write("preferences.json", *preferences);
    reader.ready();
  }
  std::string preferences() { return readFile(data / "preferences.json"); }
  std::vector<std::string> notices() {
    std::vector<std::string> texts;
    for (const auto& event : shell.events(events::kNotice)) texts.push_back(event.payload);
    return texts;
  }
  shell::FakeWindow& win() { return *shell.window(); }
  // Opens a document and reports unsaved edits in it, with their draft.
  std::string editDocument() {
    std::string path = docs.write("notes.md", "# Notes\n");
    auto opened = reader.openPath(path);
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().text());
    std::string key = reader.RecoveryKey();
    EXPECT_TRUE(reader.SyncRecovery(key, "notes.md", "# Notes, edited\n", true));
    reader.SetDirty(true);
    EXPECT_TRUE(exists(draft(key)));
    return key;
  }
  std::string draft(const std::string& key) { return data / ("recovery/" + key + ".json"); }

  FakeShell shell;
  Reader reader;
  Scratch data;
  Scratch docs;
};

// --- Preferences at start-up ---

TEST(DesktopStart, PreferencesDecideTheModeAndAreWrittenOnlyWhenItIsOn) {
  const struct {
    const char* name;
    std::optional<std::string> file;  // none: no file
    bool background;
    bool notice;
  } cases[] = {
      {"first start", std::nullopt, true, false},
      {"empty object", "{}", true, false},
      {"on", kOn, true, false},
      {"other keys only", R"({"theme":"dark"})", true, false},
      {"null flag", R"({"background":null})", true, false},
      {"off, spaced", R"( { "background" : false, "theme": 1 } )", false, false},
      {"not JSON", "background=true", false, true},
      {"truncated", R"({"backgro)", false, true},
      {"empty file", "", false, true},
      {"array", "[true]", false, true},
      {"flag as text", R"({"background":"yes"})", false, true},
      {"invalid UTF-8", "{\"background\":true,\"x\":\"\xff\"}", false, true},
      {"trailing garbage", R"({"background":true} x)", false, true},
      {"deep nesting beyond the read limit", std::string(200000, '['), false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch data;
    if (c.file) data.write("preferences.json", *c.file);
    FakeShell shell;
    shell.setDataFolder(data.path());
    Reader reader(shell);
    reader.ready();

    EXPECT_EQ(reader.BackgroundMode(), c.background);
    EXPECT_EQ(shell.traysShown(), c.background ? 1u : 0u);
    auto notices = shell.events(events::kNotice);
    ASSERT_EQ(notices.size(), c.notice ? 1u : 0u);
    if (c.notice) { EXPECT_FALSE(notices[0].payload.get<std::string>().empty()); }
    // On: written as the one key; off: the file stays exactly as it was.
    EXPECT_EQ(readFile(data / "preferences.json"), c.background ? std::string(kOn) : *c.file);
    EXPECT_EQ(others(data.path(), "preferences.json"), std::vector<std::string>{});
    reader.close();
    shell.joinTasks();
  }
}

TEST(DesktopStart, UnreadablePreferencesGiveANoticeAndLeaveTheModeOff) {
  Scratch data;
  std::string path = data / "preferences.json";
  const struct {
    const char* name;
    std::function<void()> prepare;
    std::string notice;
  } cases[] = {
      {"a folder", [&] { data.mkdir("preferences.json"); }, std::strerror(EISDIR)},
      // A named pipe is refused at once instead of holding the start-up.
      {"a named pipe", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, std::strerror(EINVAL)},
      {"not JSON", [&] { data.write("preferences.json", "on"); }, ""},
      {"wrong type", [&] { data.write("preferences.json", R"({"background":1})"); },
       "\"background\": type must be boolean, but is number"},
      {"not an object", [&] { data.write("preferences.json", R"("on")"); }, "type must be object, but is string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(path);
    c.prepare();
    FakeShell shell;
    shell.setDataFolder(data.path());
    Reader reader(shell);
    reader.ready();
    EXPECT_FALSE(reader.BackgroundMode());
    auto notices = shell.events(events::kNotice);
    ASSERT_EQ(notices.size(), 1u);
    std::string text = notices[0].payload;
    if (c.notice.empty()) EXPECT_TRUE(text.starts_with("parse error")) << text;
    else EXPECT_EQ(text, c.notice);
    EXPECT_EQ(shell.traysCreated(), 0);
    reader.close();
  }
}

TEST(DesktopStart, NoDataFolderGivesANotice) {
  FakeShell shell;
  Reader reader(shell);
  reader.ready();
  EXPECT_FALSE(reader.BackgroundMode());
  ASSERT_EQ(shell.events(events::kNotice).size(), 1u);
  EXPECT_EQ(shell.traysCreated(), 0);
  reader.close();
}

TEST(DesktopStart, ASettingsPathIsUsedWithItsFoldersCreatedPrivately) {
  Scratch dir;
  std::string path = dir / "a/b/settings.json";
  FakeShell shell;
  Reader reader(shell);
  reader.setSettingsPath(path);
  reader.ready();
  EXPECT_TRUE(reader.BackgroundMode());
  EXPECT_EQ(readFile(path), kOn);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "a/b").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  reader.close();
}

// --- Switching background mode ---

TEST_F(Desktop, TheTrayCarriesTheIconTooltipAndMenu) {
  start();
  auto tray = shell.tray();
  ASSERT_TRUE(tray);
  EXPECT_EQ(tray->iconPng, *desktop::trayIcon());
  EXPECT_TRUE(tray->templateIcon);
  EXPECT_EQ(tray->title, "");
  EXPECT_EQ(tray->tooltip, "澄页 Ombrel");
  ASSERT_EQ(tray->menu.size(), 4u);
  EXPECT_EQ(tray->menu[0].label, "打开 Ombrel");
  EXPECT_EQ(tray->menu[1].label, "打开 Markdown…");
  EXPECT_TRUE(tray->menu[2].separator);
  EXPECT_EQ(tray->menu[3].label, "退出 Ombrel");

  // From the hidden window: shown first, then asked to open a file.
  ASSERT_FALSE(win().requestClose());
  EXPECT_FALSE(win().visible());
  ASSERT_TRUE(shell.chooseTrayItem("打开 Markdown…"));
  auto commands = shell.events(events::kMenuCommand);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].payload, "open");
  EXPECT_TRUE(commands[0].windowVisible);

  win().hide();
  ASSERT_TRUE(shell.chooseTrayItem("打开 Ombrel"));
  EXPECT_TRUE(win().visible());
  EXPECT_EQ(shell.events(events::kMenuCommand).size(), 1u);
}

TEST_F(Desktop, SwitchingWritesTheFileAndKeepsATrayExactlyWhileOn) {
  start(kOff);
  EXPECT_EQ(shell.traysCreated(), 0);

  ASSERT_TRUE(shell.call("Reader.SetBackgroundMode", {true}));
  EXPECT_EQ(preferences(), kOn);
  EXPECT_EQ(shell.traysShown(), 1u);
  EXPECT_EQ(*shell.call("Reader.BackgroundMode"), true);

  // Turning it off while the window is hidden shows the window again.
  ASSERT_FALSE(win().requestClose());
  ASSERT_FALSE(win().visible());
  ASSERT_TRUE(shell.call("Reader.SetBackgroundMode", {false}));
  EXPECT_TRUE(win().visible());
  EXPECT_EQ(preferences(), kOff);
  EXPECT_EQ(shell.traysShown(), 0u);
  EXPECT_EQ(*shell.call("Reader.BackgroundMode"), false);

  ASSERT_TRUE(reader.SetBackgroundMode(true));
  EXPECT_EQ(shell.traysShown(), 1u);
  EXPECT_EQ(shell.traysCreated(), 2);
  EXPECT_EQ(others(data.path(), "preferences.json"), std::vector<std::string>{});

  auto bad = shell.call("Reader.SetBackgroundMode", {"on"});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text(), "调用参数无效：Reader.SetBackgroundMode 的第 1 个参数 enabled 应为布尔值，收到文本");
}

TEST_F(Desktop, SwitchingToTheModeInForceDoesNothing) {
  start();
  std::filesystem::remove(data / "preferences.json");
  ASSERT_TRUE(reader.SetBackgroundMode(true));
  EXPECT_FALSE(exists(data / "preferences.json"));
  EXPECT_EQ(shell.traysCreated(), 1);

  ASSERT_TRUE(reader.SetBackgroundMode(false));
  std::filesystem::remove(data / "preferences.json");
  win().hide();
  ASSERT_TRUE(reader.SetBackgroundMode(false));
  EXPECT_FALSE(exists(data / "preferences.json"));
  EXPECT_FALSE(win().visible());
}

TEST_F(Desktop, AFailedSwitchKeepsThePreviousMode) {
  start(kOff);
  shell.failTray(Error::message("no tray here"));
  auto refused = reader.SetBackgroundMode(true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "no tray here");
  EXPECT_FALSE(reader.BackgroundMode());
  EXPECT_EQ(preferences(), kOff);

  // Preferences that cannot be written: the new tray goes again.
  shell.failTray(std::nullopt);
  std::filesystem::remove(data / "preferences.json");
  data.write("preferences.json/occupied", "x");
  auto unwritable = shell.call("Reader.SetBackgroundMode", {true});
  ASSERT_FALSE(unwritable);
  EXPECT_FALSE(unwritable.error().text().empty());
  EXPECT_FALSE(reader.BackgroundMode());
  EXPECT_EQ(shell.traysCreated(), 1);
  EXPECT_EQ(shell.traysShown(), 0u);
  EXPECT_EQ(others(data.path(), "preferences.json"), std::vector<std::string>{});
  // The window still closes as it does with background mode off.
  ASSERT_TRUE(win().requestClose());
}

// --- Closing the window ---

TEST_F(Desktop, ClosingWithEditsInBackgroundModeHidesWithoutAQuestion) {
  start();
  std::string key = editDocument();
  EXPECT_FALSE(win().requestClose());
  EXPECT_FALSE(win().visible());
  EXPECT_FALSE(win().destroyed());
  EXPECT_TRUE(shell.messages().empty());
  // The document, its watch, the edits and their draft all stay.
  EXPECT_EQ(reader.RecoveryKey(), key);
  EXPECT_TRUE(exists(draft(key)));
  EXPECT_TRUE(win().edited());
  EXPECT_FALSE(shell.watcher(0)->closed());
}

TEST_F(Desktop, ClosingWithEditsWithoutBackgroundModeAsks) {
  start(kOff);
  std::string key = editDocument();

  shell.answerMessage(std::optional<int>(kCancel));
  EXPECT_FALSE(win().requestClose());
  EXPECT_TRUE(win().visible());
  EXPECT_EQ(shell.messages().size(), 1u);
  EXPECT_EQ(reader.RecoveryKey(), key);
  EXPECT_TRUE(exists(draft(key)));
  EXPECT_TRUE(win().edited());

  shell.answerMessage(std::optional<int>(kDiscard));
  EXPECT_TRUE(win().requestClose());
  EXPECT_TRUE(win().destroyed());
  EXPECT_EQ(shell.messages().size(), 2u);
  // The draft is gone with the edits, the key forgotten, the Reader closed.
  EXPECT_FALSE(exists(draft(key)));
  EXPECT_EQ(reader.RecoveryKey(), "");
  auto late = reader.openPath(docs.write("late.md", "x"));
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().text(), "窗口已关闭");
}

TEST_F(Desktop, ClosingWithoutEditsWithoutBackgroundModeClosesAtOnce) {
  start(kOff);
  auto opened = reader.openPath(docs.write("clean.md", "x"));
  ASSERT_TRUE(opened);
  EXPECT_TRUE(win().requestClose());
  EXPECT_TRUE(shell.messages().empty());
  EXPECT_EQ(reader.RecoveryKey(), "");
}

// --- Quitting ---

TEST_F(Desktop, QuittingFromTheTrayShowsTheWindowBeforeAsking) {
  start();
  std::string key = editDocument();
  ASSERT_FALSE(win().requestClose());

  shell.answerMessage(std::optional<int>(kCancel));
  ASSERT_TRUE(shell.chooseTrayItem("退出 Ombrel"));
  // The quit waits for the loop, so that the tray's menu has closed first.
  EXPECT_TRUE(shell.messages().empty());
  EXPECT_GT(shell.pumpUi(), 0u);
  auto calls = win().calls();
  auto asked = std::find(calls.begin(), calls.end(), "message");
  ASSERT_NE(asked, calls.end());
  auto hidden = std::find(calls.begin(), asked, "hide");
  ASSERT_NE(hidden, asked);
  EXPECT_NE(std::find(hidden, asked, "show"), asked) << "shown before the question";
  EXPECT_EQ(count(shell.appCalls(), "quit"), 0);
  EXPECT_TRUE(win().visible());
  EXPECT_FALSE(win().destroyed());
  EXPECT_TRUE(exists(draft(key)));

  win().hide();
  shell.answerMessage(std::optional<int>(kDiscard));
  ASSERT_TRUE(shell.chooseTrayItem("退出 Ombrel"));
  shell.pumpUi();
  EXPECT_EQ(count(shell.appCalls(), "quit"), 1);
  // The window then closes without a second question, the draft deleted.
  EXPECT_TRUE(win().destroyed());
  EXPECT_EQ(shell.messages().size(), 2u);
  EXPECT_FALSE(exists(draft(key)));
  EXPECT_EQ(reader.RecoveryKey(), "");

  // Quitting is never taken back: a later quit asks nothing.
  shell.quit();
  shell.pumpUi();
  EXPECT_EQ(count(shell.appCalls(), "quit"), 2);
  EXPECT_EQ(shell.messages().size(), 2u);
}

TEST_F(Desktop, AQuitChosenWhileTheQuestionShowsAsksNoSecondQuestion) {
  start();
  std::string key = editDocument();
  ASSERT_FALSE(win().requestClose());

  // Chosen twice: the second quit reaches the loop while the first one's
  // question shows, and that question's own loop runs it.
  ASSERT_TRUE(shell.chooseTrayItem("退出 Ombrel"));
  ASSERT_TRUE(shell.chooseTrayItem("退出 Ombrel"));
  shell.answerMessage(std::optional<int>(kDiscard));
  shell.pumpUi();
  // One question, and its answer decides: the second quit kept the edits
  // and went no further.
  EXPECT_EQ(shell.messages().size(), 1u);
  EXPECT_EQ(count(shell.appCalls(), "quit"), 1);
  EXPECT_TRUE(win().destroyed());
  EXPECT_FALSE(exists(draft(key)));
}

TEST_F(Desktop, QuittingWithoutEditsAsksNothingAndLeavesTheWindowAlone) {
  start();
  auto opened = reader.openPath(docs.write("clean.md", "x"));
  ASSERT_TRUE(opened);
  ASSERT_FALSE(win().requestClose());
  shell.quit();
  shell.pumpUi();
  EXPECT_TRUE(shell.messages().empty());
  EXPECT_EQ(count(win().calls(), "show"), 0);
  EXPECT_EQ(count(shell.appCalls(), "quit"), 1);
  EXPECT_TRUE(win().destroyed());
}

TEST_F(Desktop, AQuitRequestWithEditsAsksInEveryMode) {
  start(kOff);
  editDocument();
  shell.answerMessage(std::optional<int>(kCancel));
  shell.quit();
  shell.pumpUi();
  EXPECT_EQ(shell.messages().size(), 1u);
  EXPECT_FALSE(win().destroyed());
  EXPECT_EQ(count(shell.appCalls(), "quit"), 0);
  // A closed question counts as keeping the edits.
  shell.answerMessage(std::optional<int>());
  shell.quit();
  shell.pumpUi();
  EXPECT_FALSE(win().destroyed());
  shell.answerMessage(std::optional<int>(kDiscard));
  shell.quit();
  shell.pumpUi();
  EXPECT_TRUE(win().destroyed());
  EXPECT_EQ(shell.messages().size(), 3u);
}

// --- Activation and showing ---

TEST_F(Desktop, ActivationShowsAHiddenWindowOnly) {
  start();
  shell.activate();
  EXPECT_EQ(count(win().calls(), "show"), 0);
  ASSERT_FALSE(win().requestClose());
  shell.activate();
  EXPECT_TRUE(win().visible());
  EXPECT_EQ(count(win().calls(), "show"), 1);

  win().setMinimised(true);
  ASSERT_TRUE(shell.call("Reader.ShowWindow"));
  EXPECT_FALSE(win().minimised());
  auto calls = win().calls();
  EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
            (std::vector<std::string>{"show", "restore", "focus"}));
}

TEST(DesktopShow, ShowWindowWithoutOrAfterTheWindowDoesNothing) {
  FakeShell shell;
  Reader reader(shell);
  reader.ShowWindow();
  EXPECT_TRUE(shell.appCalls().empty());
  reader.ready();
  ASSERT_TRUE(shell.window()->requestClose());
  reader.ShowWindow();
  EXPECT_EQ(count(shell.window()->calls(), "show"), 0);
}

// --- Revealing the file ---

TEST_F(Desktop, RevealFileShowsTheDocumentsFile) {
  start(kOff);
  auto none = shell.call("Reader.RevealFile");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text(), "请先保存或打开本地文档");

  std::string path = docs.write("shown.md", "x");
  ASSERT_TRUE(reader.openPath(path));
  ASSERT_TRUE(shell.call("Reader.RevealFile"));
  EXPECT_EQ(shell.shownInFolder(), std::vector<std::string>{path});

  shell.failShowInFolder(Error::message("no file manager"));
  auto failed = shell.call("Reader.RevealFile");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "no file manager");

  std::filesystem::remove(path);
  auto gone = shell.call("Reader.RevealFile");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().systemCode(), ENOENT);
  EXPECT_EQ(shell.shownInFolder().size(), 1u);

  ASSERT_TRUE(reader.Reset());
  auto afterReset = shell.call("Reader.RevealFile");
  ASSERT_FALSE(afterReset);
  EXPECT_EQ(afterReset.error().text(), "请先保存或打开本地文档");
}

// --- The file itself ---

TEST(PreferencesFile, WritingReplacesTheFileWhole) {
  Scratch dir;
  std::string path = dir / "preferences.json";
  ASSERT_TRUE(desktop::writePreferences(path, false));
  EXPECT_EQ(readFile(path), kOff);
  EXPECT_EQ(*desktop::readPreferences(path), false);
  ASSERT_TRUE(desktop::writePreferences(path, true));
  EXPECT_EQ(readFile(path), kOn);
  EXPECT_EQ(*desktop::readPreferences(path), true);
  EXPECT_EQ(others(dir.path(), "preferences.json"), std::vector<std::string>{});
  // A missing file means on.
  EXPECT_EQ(*desktop::readPreferences(dir / "missing.json"), true);
}

// --- Closing and quitting while a save holds the document lock ---

// A save of 8 MiB that stops after writing, while loading the saved file
// again (at the start of its watch) and so while it holds the session's
// operation lock, as a save on slow storage would; then `uiAction` runs on
// the UI thread, the test's. The action must finish without waiting for the
// save: it is given a generous bound, after which the save is let go so
// that a failing test ends instead of hanging.
void expectNotHeldUpBySave(FakeShell& shell, Reader& reader, const std::string& path,
                           const std::function<void()>& uiAction) {
  std::promise<void> reached;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  shell.whileWatchStarting([&] {
    reached.set_value();
    released.wait();
  });
  const std::string text(8 * 1024 * 1024, 'a');
  const int64_t revision = reader.Current()->revision;
  auto saving = std::async(std::launch::async, [&] { return reader.Save(nullptr, text, revision, false); });
  reached.get_future().wait();

  std::promise<void> acted;
  auto bound = std::async(std::launch::async, [&, done = acted.get_future()] {
    const bool inTime = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    release.set_value();
    return inTime;
  });
  uiAction();
  acted.set_value();
  EXPECT_TRUE(bound.get()) << "the UI thread waited for the save";
  auto saved = saving.get();
  ASSERT_TRUE(saved) << saved.error().text();
  EXPECT_EQ(readFile(path), text);
}

TEST_F(Desktop, ClosingDuringASaveDoesNotWaitForIt) {
  start(kOff);
  std::string key = editDocument();
  shell.answerMessage(std::optional<int>(kDiscard));
  expectNotHeldUpBySave(shell, reader, docs / "notes.md", [&] { EXPECT_TRUE(win().requestClose()); });
  EXPECT_TRUE(win().destroyed());
  EXPECT_EQ(shell.messages().size(), 1u);
  // The edits were discarded with their draft, and no sync writes it again.
  EXPECT_FALSE(exists(draft(key)));
  EXPECT_TRUE(reader.SyncRecovery(key, "notes.md", "# Late\n", true));
  EXPECT_FALSE(exists(draft(key)));
}

TEST_F(Desktop, QuittingDuringASaveDoesNotWaitForIt) {
  start(kOn);
  std::string key = editDocument();
  shell.answerMessage(std::optional<int>(kDiscard));
  expectNotHeldUpBySave(shell, reader, docs / "notes.md", [&] {
    shell.quit();
    shell.pumpUi();
  });
  EXPECT_EQ(count(shell.appCalls(), "quit"), 1);
  EXPECT_TRUE(win().destroyed());
  EXPECT_FALSE(exists(draft(key)));
  EXPECT_TRUE(reader.SyncRecovery(key, "notes.md", "# Late\n", true));
  EXPECT_FALSE(exists(draft(key)));
}

}  // namespace
}  // namespace ombrel
