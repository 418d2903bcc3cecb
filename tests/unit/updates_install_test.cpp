// A user check through the updater as the program builds it, against a feed
// and a package made by the release tool and served from 127.0.0.1: the
// offer is answered in the (scripted) update window, the new files land in
// the installation, and the relaunch goes through the ordinary quit. A
// package tampered with after signing leaves the installation as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "shell/fake/fake_shell.h"
#include "support/release_tool.h"
#include "support/scratch.h"
#include "unit/updater_http_server.h"
#include "updater/feed.h"
#include "updates/updates.h"

namespace ombrel::updates {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::readFile;
using testing::releaseTool;
using testing::Scratch;
using testing::TestServer;
using testing::treeSnapshot;

// Each test gets an old installation under opt, a newer tree packed and put in a feed under out,
// and an updater whose feed address is a local server over that folder. A test calls offer() to
// bring the check as far as the update window, then moves it on with answer(), one prompt at a
// time. The work runs in background tasks, so results are awaited by window title or by joining
// the tasks.
class UserUpdate : public ::testing::Test {
 protected:
  UserUpdate() {
    scratch.write("opt/ombrel/ombrel", "old program");
    scratch.write("opt/ombrel/share/notes.txt", "old notes");
    scratch.write("next/ombrel", "new program");
    scratch.write("next/share/notes.txt", "new notes");
    fs::create_directories(scratch / "out");
    // The output of keygen is the public key handed to the updater. The feed step below takes
    // release.key from the same pair, which is what lets the untouched package install.
    publicKey = releaseTool("keygen " + scratch / "release.key");
    releaseTool("pack " + scratch / "next" + " " + scratch / "out/full.tar.gz");
    scratch.write("notes.md", "- 更快的打开");
    // Needs the packed archive and a running server, as it takes both the file and its address.
    // Version 2.0.0 is above the running 1.0.0, so a check has something to offer.
    releaseTool("feed " + scratch / "release.key" + " 2.0.0 " + server.url("/full.tar.gz") + " " +
                scratch / "out/full.tar.gz" + " " + scratch / ("out/" + updater::feedName()) + " --notes " +
                scratch / "notes.md");
    shell.setDataFolder(scratch.mkdir("config/Ombrel"));
    // The release flag is set by hand, because a program run from the build tree counts as a
    // development run, which does not update itself.
    updater = makeUpdater(shell, {"1.0.0", server.url(""), publicKey, installed, /*releaseBuild=*/true,
                                  scratch / "config/Ombrel/updater.json"});
  }
  // Closing the windows first lets a task that still waits for an answer end before joinTasks()
  // waits for it. Both happen while the members are still alive.
  ~UserUpdate() override {
    for (auto& window : shell.updateWindows()) window->userCloses();
    shell.joinTasks();
  }

  // Answers the window's current prompt.
  void answer(const std::shared_ptr<shell::FakeUpdateWindow>& window, const std::string& action) {
    // The view names the prompt now showing, and the reply has to carry that same value, so it is
    // read afresh for each answer.
    json view = window->call("watch").value();
    ASSERT_EQ(window->call("respond", json::array({view["prompt"], action, false})).value(), true) << action;
  }

  // Returns a value, so it can't use the ASSERT macros. If no window came, at(0) throws instead of
  // reading past the end.
  std::shared_ptr<shell::FakeUpdateWindow> offer() {
    EXPECT_TRUE(updater->enabled());
    updater->checkNow();
    EXPECT_TRUE(shell.waitForUpdateWindows(1));
    auto window = shell.updateWindows().at(0);
    EXPECT_TRUE(window->waitForTitle("Ombrel 有新版本可用！", std::chrono::seconds(20))) << window->view().dump();
    return window;
  }

  // Declared first, as the paths and the server's handler below are built on it, and so it is
  // destroyed after them.
  Scratch scratch;
  std::string installed = scratch / "opt/ombrel";
  std::string publicKey;
  TestServer server{[this](const std::string& path) -> TestServer::Response {
    // The request path is appended to the out folder: "/full.tar.gz" reads out/full.tar.gz, and a
    // name with no file there gives a 404.
    std::string file = scratch / ("out" + path);
    if (!fs::exists(file)) return {.status = 404, .reason = "Not Found"};
    return {.body = readFile(file)};
  }};
  shell::FakeShell shell;
  std::shared_ptr<updater::Updater> updater;
};

TEST_F(UserUpdate, InstallsTheSignedReleaseAndRelaunchesThroughTheQuit) {
  auto window = offer();
  EXPECT_EQ(window->view()["notes"], "<ul><li>更快的打开</li></ul>");
  // The agent names the running version, not the one on offer.
  EXPECT_EQ(server.lastUserAgent(), "Ovato/0.5.1 Ombrel/1.0.0");
  answer(window, "install");
  ASSERT_TRUE(window->waitForTitle("可以重新启动了", std::chrono::seconds(20))) << window->view().dump();
  // Whole trees are compared, so a leftover old file would fail this as much as a missing new one.
  EXPECT_EQ(treeSnapshot(installed), treeSnapshot(scratch / "next"));
  // Nothing is left beside the installation; the work folder is gone.
  std::vector<std::string> beside;
  for (const auto& e : fs::directory_iterator(scratch / "opt")) beside.push_back(e.path().filename());
  EXPECT_EQ(beside, std::vector<std::string>{"ombrel"});

  answer(window, "relaunch");
  shell.joinTasks();
  auto calls = shell.appCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "quit"), calls.end());
  EXPECT_TRUE(updater->installedUpdate());
  EXPECT_TRUE(updater->lastCheck());
}

TEST_F(UserUpdate, TamperedPackageLeavesTheInstallationAsItWas) {
  // Flipping one bit in the middle keeps the length, so only a check of the content can notice it.
  std::string package = readFile(scratch / "out/full.tar.gz");
  package[package.size() / 2] ^= 0x01;
  scratch.write("out/full.tar.gz", package);
  auto before = treeSnapshot(installed);

  // The feed itself is unchanged, so the offer still appears. The damage comes to light only once
  // the install is answered.
  auto window = offer();
  answer(window, "install");
  ASSERT_TRUE(window->waitForTitle("更新出错！", std::chrono::seconds(20))) << window->view().dump();
  EXPECT_EQ(window->view()["message"], "安装更新时出错，请稍后再试。");
  EXPECT_EQ(window->view()["detail"], "ovato: installing the update: the update is not signed with the app's key");
  EXPECT_EQ(treeSnapshot(installed), before);
  std::vector<std::string> beside;
  for (const auto& e : fs::directory_iterator(scratch / "opt")) beside.push_back(e.path().filename());
  EXPECT_EQ(beside, std::vector<std::string>{"ombrel"});
  // The error is a prompt too, and it is answered before the tasks are joined.
  answer(window, "ok");
  shell.joinTasks();
  EXPECT_FALSE(updater->installedUpdate());
}

}  // namespace
}  // namespace ombrel::updates
