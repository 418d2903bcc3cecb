/*
 * Brings a Reader up on a fake shell before a test and shuts it down afterwards, recording
 * everything the shell was asked to send in between.
 */
#include "support/reader_fixture.h"

#include "contract/page_calls.h"

namespace ombrel::testing {

ReaderFixture::ReaderFixture(bool background) : reader(shell) {
  shell.setDataFolder(data.path());
  if (!background) data.write("preferences.json", R"({"background":false})");
  reader.bindPageCalls();
  reader.ready();
}

ReaderFixture::~ReaderFixture() {
  // Closing comes first and joining second, so that the faults read below include those of the
  // shutdown and of tasks that outlived it.
  reader.close();
  shell.joinTasks();
  // Every test of the Reader holds it to the threads the real shell keeps.
  EXPECT_EQ(shell.threadFaults(), std::vector<std::string>{});
}

DocumentPtr ReaderFixture::open(const std::string& path) {
  auto opened = reader.openPath(path);
  EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().text());
  return opened ? *opened : nullptr;
}

std::vector<shell::SentEvent> ReaderFixture::published() { return shell.events(events::kDocumentChanged); }

std::vector<std::string> ReaderFixture::notices() {
  std::vector<std::string> texts;
  for (const auto& event : shell.events(events::kNotice)) texts.push_back(event.payload.get<std::string>());
  return texts;
}

// Call it only once a watcher exists, since with a count of zero there is no last one.
shell::FakeWatcher& ReaderFixture::lastWatcher() { return *shell.watcher(shell.watcherCount() - 1); }

}  // namespace ombrel::testing
