// Unsaved text survives a killed process: a child process with a document
// open and unsaved edits syncs its draft through the page call, the way the
// page does while the user types, and is killed with SIGKILL at a random
// moment. The next start lists the draft, readable, and restores its text
// whole: one of the texts the child synced, never a mixture or a torn file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "reader/reader.h"
#include "shell/fake/fake_shell.h"
#include "support/scratch.h"
#include "support/stress.h"

namespace ombrel {
namespace {

using Clock = std::chrono::steady_clock;
using shell::FakeShell;
using shell::Json;
using testing::Scratch;

std::string numberedText(char tag, size_t bytes) {
  std::string text;
  for (int line = 0; text.size() < bytes; ++line) text += std::string(1, tag) + " 第 " + std::to_string(line) + " 行\n";
  return text;
}

// The child: opens the document, marks it edited and syncs the two texts
// in turn for ever, reporting its key once and then a byte per sync.
[[noreturn]] void editForever(const std::string& data, const std::string& document, const std::string& first,
                              const std::string& second, int report) {
  FakeShell shell;
  shell.setDataFolder(data);
  Reader reader(shell);
  reader.bindPageCalls();
  reader.ready();
  auto opened = reader.openPath(document);
  if (!opened || !*opened) ::_exit(1);
  reader.SetDirty(true);
  const std::string key = (*opened)->recoveryKey;
  if (::write(report, key.data(), key.size()) != ssize_t(key.size())) ::_exit(1);
  for (bool useSecond = false;; useSecond = !useSecond) {
    auto synced = shell.call("Reader.SyncRecovery", Json::array({key, "notes.md", useSecond ? second : first, true}));
    if (!synced) ::_exit(1);
    if (::write(report, "s", 1) != 1) ::_exit(1);
  }
}

TEST(RecoveryCrash, TheDraftOfAKilledProcessIsListedAndRestoredWhole) {
  Scratch dir;
  const std::string data = dir / "data";
  const std::string document = dir.write("notes.md", "# 笔记\n");
  const std::string first = numberedText('A', 200 * 1024);
  const std::string second = numberedText('B', 300 * 1024);
  std::mt19937 random(20240611);

  // A fixed number of kills, not a time budget, so that a busy machine
  // tests as much as an idle one.
  const int rounds = testing::stressRounds(30);
  int kills = 0, sawFirst = 0, sawSecond = 0;
  while (kills < rounds) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const auto forked = Clock::now();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(report[0]);
      editForever(data, document, first, second, report[1]);
    }
    ::close(report[1]);
    std::string key(26, '\0');
    bool started = ::read(report[0], key.data(), key.size()) == ssize_t(key.size());
    char byte;
    const bool synced = started && ::read(report[0], &byte, 1) == 1;
    // After the first sync the kill falls anywhere within about the next
    // two: before, during or after a swap of the draft file.
    const auto firstSync = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - forked);
    if (synced)
      std::this_thread::sleep_for(
          std::chrono::microseconds(std::uniform_int_distribution<long>(0, firstSync.count())(random)));
    ::kill(child, SIGKILL);
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(synced && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the editing child failed on its own";
    ++kills;

    // The next start.
    FakeShell shell;
    shell.setDataFolder(data);
    Reader reader(shell);
    reader.bindPageCalls();
    reader.ready();
    auto listed = shell.call("Reader.RecoveryDrafts");
    ASSERT_TRUE(listed.has_value()) << listed.error().text();
    ASSERT_EQ(listed->size(), 1u) << listed->dump();
    const Json& draft = (*listed)[0];
    EXPECT_EQ(draft["id"], key);
    EXPECT_EQ(draft["name"], "notes.md");
    EXPECT_EQ(draft["originalPath"], document);
    EXPECT_EQ(draft["error"], "");

    auto restored = shell.call("Reader.RestoreRecovery", Json::array({key}));
    ASSERT_TRUE(restored.has_value()) << restored.error().text();
    const std::string text = (*restored)["markdown"].get<std::string>();
    ASSERT_TRUE(text == first || text == second)
        << "after kill " << kills << " the draft holds " << text.size() << " bytes of neither text";
    (text == first ? sawFirst : sawSecond)++;
    // Leave nothing for the next round: the draft and any temporary file of the killed write.
    reader.close();
    shell.joinTasks();
    std::filesystem::remove_all(data);
  }
  testing::reportRounds("draft", kills, sawFirst, sawSecond);
  // The kills met syncs of both texts, or the test proved little.
  EXPECT_GT(sawFirst, 0);
  EXPECT_GT(sawSecond, 0);
}

}  // namespace
}  // namespace ombrel
