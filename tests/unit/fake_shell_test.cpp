// The scripted shell's threads, which the back end's tests rely on to show
// wrong-thread and re-entrancy faults: posted work waits for the test to
// run it on the UI thread, page calls never run there, a dialog on the UI
// thread runs what was posted, and what the real shell allows only on one
// side of the UI thread is reported as a fault from the other.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/cancel.h"
#include "shell/fake/fake_shell.h"

namespace ombrel::shell {
namespace {

using namespace std::chrono_literals;

void onAnotherThread(const std::function<void()>& work) { std::thread(work).join(); }

TEST(FakeShellThreads, PostedWorkWaitsForThePumpAndRunsInOrder) {
  FakeShell shell;
  std::vector<int> ran;
  shell.post([&] {
    ran.push_back(1);
    shell.post([&] { ran.push_back(3); });
  });
  onAnotherThread([&] { shell.post([&] { ran.push_back(2); }); });
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(shell.postedWork(), 2u);
  EXPECT_EQ(shell.pumpUi(), 3u);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(shell.pumpUi(), 0u);

  // A dialog shown on the UI thread runs what was posted before it answers,
  // as the dialog's own loop would.
  shell.post([&] { ran.push_back(4); });
  shell.answerMessage(std::optional<int>(0));
  ASSERT_TRUE(shell.message(nullptr, MessageDialog{}));
  EXPECT_EQ(ran.back(), 4);
  EXPECT_EQ(shell.threadFaults(), std::vector<std::string>{});
}

TEST(FakeShellThreads, APageCallRunsOffTheUiThreadWhileTheUiThreadRunsPostedWork) {
  FakeShell shell;
  std::promise<void> posted;
  shell.bind("Test.Wait", [&](const Json&, const CallContext&) -> Result<Json> {
    const bool onUi = shell.onUiThread();
    shell.post([&] { posted.set_value(); });
    // Only a UI thread that goes on running posted work answers this.
    const bool ran = posted.get_future().wait_for(5s) == std::future_status::ready;
    return Json{onUi, ran};
  });
  auto result = shell.call("Test.Wait");
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, (Json{false, true}));
}

TEST(FakeShellThreads, JoiningTasksRunsTheWorkTheyWaitFor) {
  FakeShell shell;
  std::atomic<bool> ran = false;
  shell.spawn([&] {
    auto done = std::make_shared<std::promise<void>>();
    shell.post([done] { done->set_value(); });
    ran = done->get_future().wait_for(5s) == std::future_status::ready;
  });
  shell.joinTasks();
  EXPECT_TRUE(ran);
}

TEST(FakeShellThreads, WhatTheShellAllowsOnOneSideOfTheUiThreadIsAFaultOnTheOther) {
  const struct {
    const char* what;
    bool uiThreadOnly;  // otherwise: never on the UI thread
    std::function<void(FakeShell&)> act;
  } cases[] = {
      {"setting the before-quit listener", true, [](FakeShell& s) { s.onBeforeQuit([] { return true; }); }},
      {"setting the window's closed listener", true, [](FakeShell& s) { s.window()->onClosed([] {}); }},
      {"the window's close request", true, [](FakeShell& s) { s.window()->requestClose(); }},
      {"running posted work", true, [](FakeShell& s) { s.pumpUi(); }},
      {"the update window's page call", true,
       [](FakeShell& s) { (void)static_cast<FakeUpdateWindow&>(*s.createUpdateWindow({}, {})).call("watch"); }},
      {"printing to PDF", false, [](FakeShell& s) { (void)s.window()->printToPDF({}); }},
      {"showing a file in its folder", false, [](FakeShell& s) { (void)s.showInFolder("/tmp/a.md"); }},
      {"waiting for a watch batch", false,
       [](FakeShell& s) {
         auto watcher = s.watch("/tmp/a.md", {});
         s.watcher(s.watcherCount() - 1)->push();
         auto cancel = Cancellation::create();
         (void)(*watcher)->next(*cancel);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool onUi : {true, false}) {
      FakeShell shell;
      shell.createWindow({});
      if (onUi) c.act(shell);
      else onAnotherThread([&] { c.act(shell); });
      auto faults = shell.threadFaults();
      if (onUi == c.uiThreadOnly) {
        EXPECT_EQ(faults, std::vector<std::string>{});
      } else {
        ASSERT_EQ(faults.size(), 1u);
        EXPECT_TRUE(faults[0].starts_with(c.what)) << faults[0];
      }
    }
  }
}

TEST(FakeShellThreads, PrintingOnTheUiThreadFailsAsTheRealWindowDoes) {
  FakeShell shell;
  shell.createWindow({});
  shell.window()->answerPrint(std::string("%PDF-"));
  auto printed = shell.window()->printToPDF({});
  ASSERT_FALSE(printed);
  EXPECT_EQ(printed.error().text(), "ovato: printing to PDF: cannot wait for the print on the UI thread");
  EXPECT_EQ(shell.threadFaults().size(), 1u);
}

TEST(FakeShellThreadsDeathTest, AFaultNobodyTookEndsTheTestProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        FakeShell shell;
        onAnotherThread([&] { shell.onActivated([](bool) {}); });
      },
      "setting the activation listener ran off the UI thread");
}

}  // namespace
}  // namespace ombrel::shell
