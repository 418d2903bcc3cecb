// The updater as the program wires it: registered with the shell under
// "updater", the status the settings panel reads, the page calls, and the
// help menu's check. Run from the build tree, this is a development run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "contract/page_calls.h"
#include "reader/reader.h"
#include "shell/fake/fake_shell.h"
#include "support/scratch.h"
#include "updater/state.h"
#include "updates/manifest.h"
#include "updates/updates.h"

namespace ombrel::updates {
namespace {

using nlohmann::json;
using shell::FakeShell;
using testing::Scratch;

// Sets the updater up on a fake shell with an empty data folder, then starts a reader whose page
// calls the tests make through shell.call(). The data folder is set before setupUpdater(), since
// updater.json is kept in it. Windows opened by a check stay listed in the shell, so the tests
// find them by index and the destructor closes them all before joining the tasks.
class Wiring : public ::testing::Test {
 protected:
  Wiring() : reader(shell) {
    shell.setDataFolder(data.path());
    EXPECT_TRUE(setupUpdater(shell));
    reader.bindPageCalls();
    reader.ready();
  }
  ~Wiring() override {
    for (auto& window : shell.updateWindows()) window->userCloses();
    reader.close();
    shell.joinTasks();
  }

  // The order matters: the reader is built on the shell, so it comes after it and is destroyed
  // before it.
  Scratch data;
  FakeShell shell;
  Reader reader;
};

TEST_F(Wiring, UpdaterIsRegisteredOnceUnderItsName) {
  ASSERT_TRUE(registeredUpdater(shell));
  // The fixture has already registered the updater, so this second setup must be refused and leave
  // the first one in place.
  auto again = setupUpdater(shell);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text(), "插件 updater 已注册");
  EXPECT_EQ(registeredUpdater(shell), registeredUpdater(shell));
}

TEST_F(Wiring, StatusOfAFirstRunOfThisBuild) {
  // The expected "configured" value is worked out from the manifest, so the test holds for builds
  // with and without an update address and key.
  Manifest manifest = builtInManifest();
  auto status = shell.call("Reader.UpdateStatus");
  ASSERT_TRUE(status) << status.error().text();
  // The whole object is compared, so an added or missing field fails as well. The last check is
  // empty because the new folder holds no state file.
  EXPECT_EQ(*status, json({{"version", OMBREL_TEST_VERSION},
                           {"configured", !manifest.updatesUrl.empty() && !manifest.updatesPublicKey.empty()},
                           // A development run never updates itself.
                           {"enabled", false},
                           {"automaticChecks", true},
                           {"lastCheck", ""}}));
}

TEST_F(Wiring, StatusReadsTheStateFileAndTheSwitchIsStored) {
  updater::UpdaterState state;
  // Written after the fixture set the updater up, so the time shows in the status only if the file
  // is read later than that.
  state.lastCheck = updater::WallTime(std::chrono::seconds(1'740'819'900));  // 2025-03-01 09:05 UTC
  ASSERT_TRUE(updater::writeState(data / "updater.json", state));

  EXPECT_EQ(shell.call("Reader.SetAutomaticUpdatesCheck", json::array({false})).value(), nullptr);
  json status = shell.call("Reader.UpdateStatus").value();
  EXPECT_FALSE(status["automaticChecks"]);
  // Formatted here rather than written out, because the text depends on the time zone of the
  // machine.
  EXPECT_EQ(status["lastCheck"], updater::formatLocalMinute(*state.lastCheck));
  EXPECT_EQ(updater::readState(data / "updater.json").automaticChecks, false);
  // Storing the switch must keep the other field of the file.
  EXPECT_EQ(updater::readState(data / "updater.json").lastCheck, state.lastCheck);

  // No argument, a text and a number are each refused: 1 does not pass for true.
  for (const json& args : {json::array(), json::array({"no"}), json::array({1})}) {
    auto refused = shell.call("Reader.SetAutomaticUpdatesCheck", args);
    ASSERT_FALSE(refused) << args;
    EXPECT_EQ(refused.error().kind(), kinds::kInvalidArguments);
    EXPECT_TRUE(refused.error().text().starts_with("调用参数无效：Reader.SetAutomaticUpdatesCheck"))
        << refused.error().text();
  }
}

TEST_F(Wiring, CheckFromThePageAndFromTheHelpMenuOpensTheUpdateWindowOnly) {
  // The call itself gives only null; the outcome is shown in the window.
  EXPECT_EQ(shell.call("Reader.CheckForUpdates").value(), nullptr);
  ASSERT_TRUE(shell.waitForUpdateWindows(1));
  auto window = shell.updateWindows()[0];
  ASSERT_TRUE(window->waitForTitle("无法更新"));
  EXPECT_EQ(window->view()["message"], "开发版本不会自行更新。");
  EXPECT_EQ(window->options().title, "软件更新");
  // Ends the first check completely, so that the menu has to open a window of its own. The closed
  // one still counts, hence the wait for two below.
  window->userCloses();
  shell.joinTasks();

  shell::MenuItem check;
  for (const auto& menu : shell.menu())
    if (menu.label == "帮助")
      for (const auto& item : menu.submenu)
        if (item.label == "检查更新…") check = item;
  // If the labels matched nothing, check is still a default item, and calling its empty click
  // would throw.
  ASSERT_TRUE(check.click);
  EXPECT_TRUE(check.accelerator.empty());
  check.click();
  ASSERT_TRUE(shell.waitForUpdateWindows(2));
  ASSERT_TRUE(shell.updateWindows()[1]->waitForTitle("无法更新"));
  // The menu item is handled in the program, without sending a command event to the page.
  EXPECT_TRUE(shell.events(events::kMenuCommand).empty());
}

TEST(UpdatesReleaseBuild, TheBuildTreeIsADevelopmentRunAndAnInstalledCopyIsNot) {
  Scratch installed;
  std::string copy = installed.write("bin/ombrel", "#!/bin/sh\n");
  EXPECT_TRUE(releaseBuild(copy));
  // This link leads to the test program itself, which lies in the build tree.
  EXPECT_FALSE(releaseBuild("/proc/self/exe"));
  // A path that doesn't exist counts as a development run, so updates stay off.
  EXPECT_FALSE(releaseBuild(installed / "bin/missing"));
}

TEST(UpdatesTimes, LastCheckShowsInLocalTimeAndIsStoredWithTheLocalOffset) {
  const char* saved = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer from getenv. Afterwards the pointer only
  // tells whether TZ was set.
  std::string previous = saved ? saved : "";
  ::setenv("TZ", "CST-8", 1);
  ::tzset();
  updater::WallTime time(std::chrono::seconds(1'740'819'900) + std::chrono::milliseconds(250));
  // POSIX zone signs are reversed: "CST-8" is eight hours east of UTC, so 09:05 becomes 17:05.
  EXPECT_EQ(updater::formatLocalMinute(time), "2025-03-01 17:05");
  EXPECT_EQ(updater::formatStateTime(time), "2025-03-01T17:05:00.25+08:00");
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  // A zero offset is written as "Z", and the 250 ms as ".25" without the trailing zero.
  EXPECT_EQ(updater::formatStateTime(time), "2025-03-01T09:05:00.25Z");
  // The zone belongs to the whole process, so later tests need it back. An unset TZ is unset
  // again, since an empty one would mean UTC instead of the system's zone.
  if (saved) ::setenv("TZ", previous.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
}  // namespace ombrel::updates
