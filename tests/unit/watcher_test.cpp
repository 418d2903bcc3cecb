// The inotify file watcher against real files in a temporary folder.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/cancel.h"
#include "document/inotify_watcher.h"

namespace ombrel::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Short timings for tests that do not look at the timing.
constexpr WatchOptions kQuick{20ms, 200ms};
// How long to wait for a batch that must come, and for one that must not.
constexpr auto kMustCome = 3000ms;
// Longer than both delays in kQuick, so a batch that was wrongly pending would arrive within it.
constexpr auto kQuiet = 300ms;

// Creates the file or empties it before writing, so a single call can raise several inotify
// events. The tests count on the debounce to make one batch of them.
void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  ASSERT_TRUE(out.good()) << path;
}

// Writes without truncating or creating, the way an editor writing in
// place through some name of the file would.
void overwrite(const fs::path& path, const std::string& text) {
  int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
}

// How a wait came out: next() gave a batch, it failed on its own because the watch is over, or the
// time limit cancelled it.
enum class Got { Batch, End, Nothing };

// The result holds a batch only for Got::Batch; in the other two cases it holds the error.
struct Waited {
  Got got;
  Result<WatchBatch> result;
};

// Calls next() with a context that is cancelled after `limit`.
Waited waitNext(Watcher& watcher, std::chrono::milliseconds limit) {
  Cancellation cancel;
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  std::thread timer([&] {
    std::unique_lock lock(mu);
    // The predicate covers a next() that returns before this thread starts waiting: done is
    // already true then, and nothing is cancelled.
    if (!cv.wait_for(lock, limit, [&] { return done; })) cancel.cancel();
  });
  Result<WatchBatch> result = watcher.next(cancel);
  {
    // Set under the lock, so the change can't fall between the timer's test of done and its sleep,
    // where the notification would be lost.
    std::lock_guard lock(mu);
    done = true;
  }
  cv.notify_one();
  // Once the timer has ended, cancelled() can no longer change, so the result below is read from a
  // settled state.
  timer.join();
  // Tested before the cancellation, so a batch that arrives just as the limit passes still counts
  // as a batch.
  if (result) return {Got::Batch, result};
  return {cancel.cancelled() ? Got::Nothing : Got::End, result};
}

// Gives each test its own temporary folder, with helpers to lay out files in it, start a watcher
// and check what the watcher delivers next.
class WatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the pattern has to be a writable string, and it holds
    // the real folder name afterwards.
    std::string pattern = (fs::temp_directory_path() / "ombrel-watcher-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    // The overload with an error code doesn't throw, so a failed cleanup can't fail the test.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // A folder "docs" holding the document "doc.md", and a folder
  // "elsewhere" on the same file system, under `name`.
  struct Place {
    fs::path docs, doc, elsewhere;
  };
  Place place(const std::string& name) {
    // For example, place("cancel") watches over cancel/docs/doc.md under the root. Separate names
    // keep the cases of one test out of each other's folders.
    Place p{root_ / name / "docs", root_ / name / "docs" / "doc.md", root_ / name / "elsewhere"};
    fs::create_directories(p.docs);
    fs::create_directories(p.elsewhere);
    writeFile(p.doc, "first");
    return p;
  }

  // Gives null after recording the failure, as ASSERT can't be used in a function that returns a
  // value. Callers therefore assert the pointer before using it.
  std::unique_ptr<Watcher> watch(const fs::path& path, const WatchOptions& options = kQuick) {
    auto watcher = watchFile(path.string(), options);
    EXPECT_TRUE(watcher.has_value()) << (watcher ? "" : watcher.error().text());
    return watcher ? std::move(*watcher) : nullptr;
  }

  // The batch must hold exactly one path, the document's own, even when the change came in through
  // another name of the file.
  void expectBatch(Watcher& watcher, const fs::path& doc) {
    Waited w = waitNext(watcher, kMustCome);
    ASSERT_EQ(w.got, Got::Batch) << (w.result ? "" : w.result.error().text());
    EXPECT_EQ(w.result->paths, std::vector<std::string>{doc.string()});
  }

  void expectNothing(Watcher& watcher) {
    Waited w = waitNext(watcher, kQuiet);
    // The error is read only when the watch ended, because a delivered batch has none.
    EXPECT_EQ(w.got, Got::Nothing) << (w.got == Got::End ? w.result.error().text() : "a batch");
  }

  fs::path root_;
};

TEST_F(WatcherTest, EveryKindOfChangeToTheFileGivesABatch) {
  struct Case {
    const char* name;
    // Runs before the watcher exists, so the changes it makes are not among those being tested.
    std::function<void(const Place&)> prepare;  // before watching
    std::function<void(const Place&)> change;
  };
  auto nothing = [](const Place&) {};
  const Case cases[] = {
      {"write in place", nothing, [](const Place& p) { writeFile(p.doc, "second"); }},
      {"replace by renaming a temporary file over it", nothing,
       [](const Place& p) {
         writeFile(p.docs / ".doc.md.tmp", "second");
         fs::rename(p.docs / ".doc.md.tmp", p.doc);
       }},
      {"delete", nothing, [](const Place& p) { fs::remove(p.doc); }},
      {"move away", nothing, [](const Place& p) { fs::rename(p.doc, p.elsewhere / "doc.md"); }},
      {"move in from another folder", [](const Place& p) { writeFile(p.elsewhere / "new.md", "second"); },
       [](const Place& p) { fs::rename(p.elsewhere / "new.md", p.doc); }},
      {"create after it was missing", [](const Place& p) { fs::remove(p.doc); },
       [](const Place& p) { writeFile(p.doc, "second"); }},
      {"touch", nothing, [](const Place& p) { ASSERT_EQ(::utimensat(AT_FDCWD, p.doc.c_str(), nullptr, 0), 0); }},
      {"write through a hard link in another folder",
       [](const Place& p) { fs::create_hard_link(p.doc, p.elsewhere / "link.md"); },
       [](const Place& p) { overwrite(p.elsewhere / "link.md", "second"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Place p = place(c.name);
    c.prepare(p);
    auto watcher = watch(p.doc);
    ASSERT_TRUE(watcher);
    c.change(p);
    expectBatch(*watcher, p.doc);
  }
}

TEST_F(WatcherTest, ReplacingTheFileRepeatedlyIsNoticedEveryTime) {
  Place p = place("replace");
  // A second name keeps the first file alive after doc.md is replaced, so that it can still be
  // written at the end.
  fs::create_hard_link(p.doc, p.elsewhere / "former.md");
  auto watcher = watch(p.doc);
  ASSERT_TRUE(watcher);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    writeFile(p.docs / "doc.md.tmp", "version " + std::to_string(i));
    // Each rename puts a different file under the watched name. A watch tied to the file of the
    // previous round would miss later writes to this one.
    fs::rename(p.docs / "doc.md.tmp", p.doc);
    expectBatch(*watcher, p.doc);
  }

  // The watch follows the latest file, not the first one.
  fs::create_hard_link(p.doc, p.elsewhere / "latest.md");
  expectBatch(*watcher, p.doc);  // the new link changes the link count
  overwrite(p.elsewhere / "latest.md", "through the latest");
  expectBatch(*watcher, p.doc);
  // This still changes the very first file, but doc.md is a different one by now, so nothing may
  // come.
  overwrite(p.elsewhere / "former.md", "through the first");
  expectNothing(*watcher);
}

TEST_F(WatcherTest, DeletedAndRecreatedFileIsFollowed) {
  Place p = place("recreate");
  auto watcher = watch(p.doc);
  ASSERT_TRUE(watcher);
  fs::remove(p.doc);
  expectBatch(*watcher, p.doc);
  writeFile(p.doc, "again");
  expectBatch(*watcher, p.doc);
  // Adding the link changes the new file's link count. Together with the write through the link,
  // made in a folder that isn't watched, this shows that the recreated file itself is followed.
  fs::create_hard_link(p.doc, p.elsewhere / "link.md");
  expectBatch(*watcher, p.doc);
  overwrite(p.elsewhere / "link.md", "through the link");
  expectBatch(*watcher, p.doc);
}

TEST_F(WatcherTest, QuickWritesAreCoalescedIntoOneBatchAfterTheDebounce) {
  Place p = place("coalesce");
  const WatchOptions options{200ms, 1000ms};
  auto watcher = watch(p.doc, options);
  ASSERT_TRUE(watcher);
  Clock::time_point beforeLastWrite;
  // Ten writes with nine pauses of 3 ms take roughly 30 ms, far less than the 200 ms debounce, so
  // no batch should fall between them.
  for (int i = 0; i < 10; ++i) {
    if (i > 0) std::this_thread::sleep_for(3ms);
    // Taken before the write, so the time measured below can only be longer than the true gap, and
    // the check can't fail for a correct debounce.
    beforeLastWrite = Clock::now();
    writeFile(p.doc, "write " + std::to_string(i));
  }
  expectBatch(*watcher, p.doc);
  EXPECT_GE(Clock::now() - beforeLastWrite, options.debounce);
  expectNothing(*watcher);
}

TEST_F(WatcherTest, ContinuousWritesStillDeliverBatchesWithinTheMaximumDelay) {
  Place p = place("continuous");
  // A write comes about every 40 ms, so a quiet gap of 100 ms doesn't occur. Only the 500 ms limit
  // can bring out a batch while the writing goes on.
  auto watcher = watch(p.doc, WatchOptions{100ms, 500ms});
  ASSERT_TRUE(watcher);
  std::atomic<bool> writing = true;
  std::thread writer([&] {
    auto end = Clock::now() + 1300ms;
    for (int i = 0; Clock::now() < end; ++i) {
      writeFile(p.doc, "write " + std::to_string(i));
      std::this_thread::sleep_for(40ms);
    }
    writing = false;
  });
  int batchesWhileWriting = 0;
  while (writing) {
    // The short limit brings the loop back to look at the flag even when no batch comes.
    Waited w = waitNext(*watcher, 200ms);
    ASSERT_NE(w.got, Got::End);
    // The second look at the flag leaves out a batch that came only because the writing had
    // stopped.
    if (w.got == Got::Batch && writing) ++batchesWhileWriting;
  }
  writer.join();
  // In 1300 ms of writing, the limit of 500 ms runs out at about 500 and 1000 ms, which gives two.
  EXPECT_GE(batchesWhileWriting, 2);
}

TEST_F(WatcherTest, OtherFilesAndReadingCauseNothing) {
  Place p = place("others");
  auto watcher = watch(p.doc);
  ASSERT_TRUE(watcher);
  writeFile(p.docs / "other.md", "other");
  writeFile(p.docs / "doc.md.swp", "swap");             // the name with more after it
  fs::rename(p.docs / "doc.md.swp", p.docs / "doc.m");  // a name that is a prefix of it
  fs::remove(p.docs / "other.md");
  fs::create_directory(p.docs / "sub");
  writeFile(p.docs / "sub" / "doc.md", "same name, other folder");
  // Changes the attributes of the watched folder itself, not of the document.
  fs::permissions(p.docs, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  {
    std::ifstream in(p.doc);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "first");
  }
  struct stat st {};
  EXPECT_EQ(::stat(p.doc.c_str(), &st), 0);
  // One wait covers everything above, as any of those steps would have left a batch pending.
  expectNothing(*watcher);

  // Shows that the watcher was alive all along, so the silence before meant something.
  writeFile(p.doc, "second");
  expectBatch(*watcher, p.doc);
}

TEST_F(WatcherTest, ChangesMadeWhileNobodyWaitsAreKept) {
  Place p = place("kept");
  auto watcher = watch(p.doc);
  ASSERT_TRUE(watcher);
  writeFile(p.doc, "second");
  std::this_thread::sleep_for(150ms);  // the batch is ready, nobody takes it
  // The first change's debounce has long run out, so this one has to join a batch that is finished
  // but not yet taken.
  writeFile(p.doc, "third");
  std::this_thread::sleep_for(150ms);
  expectBatch(*watcher, p.doc);
  expectNothing(*watcher);  // both changes went into that one batch
}

TEST_F(WatcherTest, FolderGoingAwayEndsTheWatch) {
  struct Case {
    const char* name;
    std::function<void(const Place&)> change;
    bool batchFirst;  // the file went with it, and that change is delivered first
  };
  const Case cases[] = {
      {"deleted", [](const Place& p) { fs::remove_all(p.docs); }, true},
      {"moved away", [](const Place& p) { fs::rename(p.docs, p.elsewhere / "docs"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Place p = place(c.name);
    auto watcher = watch(p.doc);
    ASSERT_TRUE(watcher);
    c.change(p);
    // Deleting the folder deletes the document first, and that change must come out before the
    // end. Moving the folder takes the document along unchanged, so there the end comes at once.
    if (c.batchFirst) expectBatch(*watcher, p.doc);
    EXPECT_EQ(waitNext(*watcher, kMustCome).got, Got::End);
    EXPECT_EQ(waitNext(*watcher, kMustCome).got, Got::End);  // and stays ended
  }
}

TEST_F(WatcherTest, CancelWakesAWaitingNextAndTheWatchGoesOn) {
  Place p = place("cancel");
  auto watcher = watch(p.doc);
  ASSERT_TRUE(watcher);
  Cancellation cancel;
  auto waiting = std::async(std::launch::async, [&] { return watcher->next(cancel); });
  // Gives next() time to block, so that the cancel meets a waiting call and not one about to
  // start.
  std::this_thread::sleep_for(50ms);
  cancel.cancel();
  if (waiting.wait_for(kMustCome) != std::future_status::ready) {
    // The future from std::async waits for its task when destroyed, so leaving the test with
    // next() still blocked would hang here.
    watcher->close();  // so that the failure does not hang the test
    FAIL() << "cancel did not wake next()";
  }
  EXPECT_FALSE(waiting.get().has_value());

  Cancellation already;
  already.cancel();
  writeFile(p.doc, "second");
  std::this_thread::sleep_for(150ms);
  // Cancellation wins over a ready batch but doesn't use it up.
  EXPECT_FALSE(watcher->next(already).has_value());  // even with a batch ready
  expectBatch(*watcher, p.doc);                      // which the next caller gets
}

TEST_F(WatcherTest, CloseWakesAWaitingNextAndEndsTheWatch) {
  Place p = place("close");
  auto watcher = watch(p.doc);
  ASSERT_TRUE(watcher);
  Cancellation cancel;
  auto waiting = std::async(std::launch::async, [&] { return watcher->next(cancel); });
  std::this_thread::sleep_for(50ms);
  watcher->close();
  ASSERT_EQ(waiting.wait_for(kMustCome), std::future_status::ready);
  EXPECT_FALSE(waiting.get().has_value());
  // The caller's context was never cancelled, so it was close() that ended the wait.
  EXPECT_FALSE(cancel.cancelled());
  EXPECT_EQ(waitNext(*watcher, kMustCome).got, Got::End);
  // Closing again is allowed and changes nothing.
  watcher->close();
  EXPECT_EQ(waitNext(*watcher, kMustCome).got, Got::End);
}

TEST_F(WatcherTest, CloseDropsAReadyBatch) {
  Place p = place("dropped");
  auto watcher = watch(p.doc);
  ASSERT_TRUE(watcher);
  writeFile(p.doc, "second");
  std::this_thread::sleep_for(150ms);
  // Unlike a deleted folder, where the last batch is still delivered, closing discards what is
  // ready.
  watcher->close();
  EXPECT_EQ(waitNext(*watcher, kMustCome).got, Got::End);
}

TEST_F(WatcherTest, CloseRacingNextAndDestructionNeitherHangsNorCrashes) {
  Place p = place("race");
  // Repeated so that the threads meet in different orders: next() may start before, between or
  // after the two closes, and must return each time.
  for (int i = 0; i < 50; ++i) {
    auto watcher = watch(p.doc);
    ASSERT_TRUE(watcher);
    Cancellation cancel;
    std::thread waiter([&] { (void)watcher->next(cancel); });
    std::thread closer([&] { watcher->close(); });
    watcher->close();
    // Both threads use the watcher, so they are joined before it is destroyed at the end of the
    // round.
    closer.join();
    waiter.join();
  }
  // A watcher destroyed without close() stops its worker too.
  for (int i = 0; i < 50; ++i) {
    auto watcher = watch(p.doc);
    ASSERT_TRUE(watcher);
    // Leaves a change pending as the watcher goes out of scope, so its worker may be stopped in
    // the middle of a debounce.
    writeFile(p.doc, std::to_string(i));
  }
}

TEST_F(WatcherTest, StartFailsWithTheSystemErrorWhenTheFolderCannotBeWatched) {
  writeFile(root_ / "plain", "not a folder");
  struct Case {
    fs::path path;
    int code;
  };
  const Case cases[] = {
      {root_ / "missing" / "doc.md", ENOENT},
      {root_ / "plain" / "doc.md", ENOTDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Calls watchFile() directly, since watch() would record the expected error as a failure.
    auto watcher = watchFile(c.path.string(), kQuick);
    ASSERT_FALSE(watcher.has_value());
    EXPECT_EQ(watcher.error().systemCode(), c.code);
  }
}

}  // namespace
}  // namespace ombrel::shell
