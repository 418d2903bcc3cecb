// A save killed at any moment leaves the document whole: a child process
// saves two texts in turn and is killed with SIGKILL at random points of
// its work, over and over; each time the file holds exactly one of the two
// texts. Temporary files of a killed save may stay behind (nothing can
// remove them once the process is gone), but never in the document's place.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "save/save.h"
#include "support/scratch.h"
#include "support/stress.h"

namespace ombrel {
namespace {

using Clock = std::chrono::steady_clock;
using testing::readFile;
using testing::Scratch;

// Numbered lines up to about `bytes`, so that any cut or splice shows.
std::string numberedText(char tag, size_t bytes) {
  std::string text;
  for (int line = 0; text.size() < bytes; ++line) text += std::string(1, tag) + " line " + std::to_string(line) + "\n";
  return text;
}

// Saves the two texts in turn over `path` forever, with both conflict
// tests, as the editor would, and reports each finished save with a byte
// on `done`; any failure ends the child with status 1.
[[noreturn]] void saveForever(const std::string& path, const std::string& first, const std::string& second, int done) {
  for (bool useSecond = true;; useSecond = !useSecond) {
    auto loaded = readDocument(path);
    if (!loaded) ::_exit(1);
    if (!saveMarkdown(path, useSecond ? second : first, loaded->markdown, &*loaded)) ::_exit(1);
    if (::write(done, "s", 1) != 1) ::_exit(1);
  }
}

TEST(SaveCrash, AKilledSaveLeavesTheOldOrTheNewTextNeverAMixture) {
  Scratch dir;
  const std::string a = numberedText('A', 200 * 1024);
  const std::string b = numberedText('B', 300 * 1024);
  const std::string path = dir.write("doc.md", a);
  std::mt19937 random(20240611);

  // A fixed number of kills, not a time budget, so that a busy machine
  // tests as much as an idle one.
  const int rounds = testing::stressRounds(40);
  int kills = 0, sawA = 0, sawB = 0;
  while (kills < rounds) {
    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    const auto forked = Clock::now();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(done[0]);
      saveForever(path, a, b, done[1]);
    }
    ::close(done[1]);
    // Once the first save is done, the kill falls anywhere in about the
    // next two, whatever the disk's speed: before, during and after a swap.
    char byte;
    const bool saved = ::read(done[0], &byte, 1) == 1;
    const auto firstSave = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - forked);
    if (saved) {
      std::uniform_int_distribution<long> delay(0, 2 * firstSave.count());
      std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    }
    ::kill(child, SIGKILL);
    ::close(done[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(saved && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the saving child failed on its own";
    ++kills;

    const std::string onDisk = readFile(path);
    ASSERT_TRUE(onDisk == a || onDisk == b)
        << "after kill " << kills << " the document holds " << onDisk.size() << " bytes of neither text";
    (onDisk == a ? sawA : sawB)++;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      if (entry.path().filename().string().starts_with(".ombrel-save-")) std::filesystem::remove(entry.path());
  }
  testing::reportRounds("save", kills, sawA, sawB);
  // The kills must have met saves both before and after their swap, or
  // the test proved nothing.
  EXPECT_GT(sawA, 0);
  EXPECT_GT(sawB, 0);
}

}  // namespace
}  // namespace ombrel
