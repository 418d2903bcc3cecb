// Many page calls at once, each from its own thread as the shell makes
// them, while the file watch reports outside changes and the window closes:
// opening from the recent list, saving, syncing recovery drafts, reading
// and trimming the recent list, resetting the resource root and serving
// assets. The ThreadSanitizer build runs this test to find data races; the
// ordinary build checks what must hold whatever the interleaving.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "contract/page_calls.h"
#include "support/reader_fixture.h"
#include "support/scratch.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using shell::Json;
using testing::readFile;

constexpr int kRounds = 30;

class Concurrency : public testing::ReaderFixture {
 protected:
  std::vector<std::string> files;

  Concurrency() {
    for (const char* name : {"a.md", "b.md", "c.md"}) files.push_back(dir.write(name, std::string("# ") + name + "\n"));
    dir.write("img/x.png", "PNG");
    // Listed in the recent documents, the last one open.
    for (const std::string& file : files) open(file);
  }

  // Temporary files of the atomic writer anywhere below `folder`.
  static std::vector<std::string> temporaries(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(".ombrel-") || name.starts_with(".recovery-") || name.starts_with(".recent-"))
        found.push_back(entry.path().string());
    }
    return found;
  }
};

TEST_F(Concurrency, PageCallsWatchedChangesAndClosingTheWindowInterleaveSafely) {
  std::atomic<int> progress = 0;
  std::vector<std::thread> threads;
  auto everyRound = [&](auto step) {
    threads.emplace_back([step, &progress] {
      for (int round = 0; round < kRounds; ++round) {
        step(round);
        ++progress;
      }
    });
  };

  everyRound([&](int round) { (void)shell.call("Reader.OpenRecent", Json::array({files[round % 3]})); });
  everyRound([&](int round) {
    DocumentPtr current = reader.Current();
    if (!current) return;
    (void)shell.call("Reader.Save", Json::array({"# saved " + std::to_string(round) + "\n", current->revision, false}));
  });
  everyRound([&](int round) {
    (void)shell.call("Reader.SyncRecovery",
                     Json::array({reader.RecoveryKey(), "a.md", "draft " + std::to_string(round), round % 4 != 3}));
  });
  everyRound([&](int round) {
    (void)shell.call("Reader.Recent");
    if (round % 5 == 0) (void)shell.call("Reader.RemoveRecent", Json::array({files[(round / 5) % 3]}));
  });
  everyRound([&](int) {
    (void)shell.call("Reader.ResetResourceRoot");
    (void)shell.call("Reader.Current");
  });
  everyRound([&](int) {
    DocumentPtr current = reader.Current();
    if (!current || current->assetBase.empty()) return;
    const std::string token = current->assetBase.substr(0, current->assetBase.size() - 1);
    shell::SchemeRequest request{.method = "GET", .path = "/" + token.substr(token.rfind('/') + 1) + "/img/x.png"};
    (void)reader.serveAsset(request);
  });
  // Another program changes the open file, and the watch reports it.
  everyRound([&](int round) {
    DocumentPtr current = reader.Current();
    if (!current) return;
    std::ofstream(current->path, std::ios::trunc) << "# outside " << round << "\n";
    if (shell.watcherCount() > 0) lastWatcher().push();
  });
  // Halfway, the user closes the window, on the UI thread.
  const int total = int(threads.size()) * kRounds;
  while (progress < total / 2) std::this_thread::yield();
  EXPECT_TRUE(shell.window()->requestClose());
  for (std::thread& thread : threads) thread.join();
  reader.close();
  shell.joinTasks();

  // Every document the page was sent came with a higher revision than the one before.
  int64_t last = 0;
  for (const shell::SentEvent& event : published()) {
    const int64_t revision = event.payload.is_null() ? last + 1 : event.payload["revision"].get<int64_t>();
    EXPECT_GT(revision, last);
    last = revision;
  }
  // Every file holds one whole text, and no temporary file is left anywhere.
  for (const std::string& file : files) {
    const std::string text = readFile(file);
    EXPECT_TRUE(text.starts_with("# ") && text.ends_with("\n") && text.find('\n') == text.size() - 1) << text;
  }
  EXPECT_TRUE(temporaries(dir.path()).empty());
  EXPECT_TRUE(temporaries(data.path()).empty());
  // Closing discarded the active draft, every load dropped the one before,
  // and nothing written after the close can bring one back.
  EXPECT_TRUE(reader.SyncRecovery(reader.RecoveryKey(), "a.md", "late", true));
  if (fs::exists(data / "recovery")) EXPECT_TRUE(fs::is_empty(data / "recovery"));
}

}  // namespace
}  // namespace ombrel
