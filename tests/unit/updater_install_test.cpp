// Installing a release end to end: packages, deltas and the feed made by
// the release tool, served from 127.0.0.1 and installed over a scratch
// installation; the delta and its fall-back to the full package, refusals
// before any download, cancellation, and the swap with its undo.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <map>
#include <random>

#include "support/release_tool.h"
#include "support/scratch.h"
#include "unit/updater_http_server.h"
#include "updater/feed.h"
#include "updater/http_fetch.h"
#include "updater/install.h"
#include "updater/swap.h"

namespace ombrel::updater {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::releaseTool;
using testing::Scratch;
using testing::TestServer;
using testing::treeSnapshot;

// Runs the updater on packages, deltas and a feed built on the spot by the release tool, and
// checks the resulting tree, the paths requested and the error texts. The Release fixture makes an
// old tree under "opt" and a new one under "build", and serves the "out" folder. Its tests change
// the feed, the key or the server's behaviour, call install() and compare tree snapshots. The
// later tests call the swap, the removal of backups and the check that enables updating directly
// on small scratch folders.
void write(const std::string& path, const std::string& bytes, unsigned mode = 0644) {
  fs::create_directories(fs::path(path).parent_path());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  fs::permissions(path, static_cast<fs::perms>(mode));
}

// Bytes that hardly compress, so that a delta carries them as a patch.
std::string binary(size_t size, unsigned seed) {
  // The standard fixes the output of mt19937, so the same size and seed give the same bytes again;
  // SetUp and the wrong-delta test rebuild the old binary this way before editing it.
  std::mt19937 rng(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(rng());
  return out;
}

class Release : public ::testing::Test {
 protected:
  void SetUp() override {
    write(installed + "/ombrel", binary(300000, 1), 0755);
    write(installed + "/share/notes.txt", "old notes");
    write(installed + "/share/keep.txt", "unchanged");
    std::string updated = binary(300000, 1);
    // Five bytes become eight, so the new binary has 300003 bytes and everything after the edit
    // moves by three: the delta has to cope with shifted content, not just changed bytes.
    updated.replace(1000, 5, "12345678");
    write(next + "/ombrel", updated, 0755);
    write(next + "/share/notes.txt", "new notes");
    write(next + "/share/keep.txt", "unchanged");
    // Mode 0600 differs from the default of write(), so losing the mode of an added file would
    // show in the snapshot.
    write(next + "/share/added.txt", "added", 0600);
    fs::create_symlink("share/notes.txt", next + "/NOTES");

    fs::create_directories(scratch / "out");
    // "/" binds tighter than "+", so each scratch path is joined before it is appended to the
    // command. The tool's output is kept as the public key that install() passes on.
    publicKey = releaseTool("keygen " + scratch / "release.key");
    releaseTool("pack " + next + " " + scratch / "out/full.tar.gz");
    releaseTool("delta " + installed + " " + next + " 1.0.0 1.0.1 " + scratch / "out/d.delta");
    // Comes last, because the feed command is given the package and delta files made above.
    writeFeed({{"1.0.0", "d.delta"}});
  }

  // The feed, with deltas from the given versions in the given files of "out".
  void writeFeed(const std::vector<std::pair<std::string, std::string>>& deltas) {
    // Each call writes the same feed.json, so a test can replace the feed from SetUp. Every delta
    // adds three arguments: the version it starts from, its URL and its local file.
    std::string args = scratch / "release.key" + " 1.0.1 " + server.url("/full.tar.gz") + " " +
                       scratch / "out/full.tar.gz" + " " + scratch / "out/feed.json" + " --notes /dev/null";
    for (const auto& [from, file] : deltas)
      args += " --delta " + from + " " + server.url("/" + file) + " " + scratch / ("out/" + file);
    releaseTool("feed " + args);
  }

  Feed feed() {
    // The result has two layers: the outer tells whether the feed could be read, the inner whether
    // it offers a release to 1.0.0. If either is missing, the test is marked failed and goes on
    // with an empty Feed instead of dereferencing nothing.
    auto offered = offeredRelease(readFile(scratch / "out/feed.json"), "1.0.0");
    EXPECT_TRUE(offered && *offered);
    return offered && *offered ? **offered : Feed{};
  }

  Status install(const Feed& release, std::shared_ptr<Cancellation> cancel = Cancellation::create()) {
    // The fetcher and the installer share one cancellation object, so a single cancel() reaches
    // both the transfer and the steps around it.
    return installRelease(
        {release, "1.0.0", publicKey, installed, httpFetch(userAgent("1.0.0"), cancel), nullptr, cancel});
  }

  // Nothing is left beside the installation.
  void expectNoLeftovers() {
    std::vector<std::string> names;
    // "opt" holds nothing but the installation, so a work folder or backup left beside it would
    // appear as a second name.
    for (const auto& e : fs::directory_iterator(scratch / "opt")) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"ombrel"});
  }

  Scratch scratch;
  std::string installed = scratch / "opt/ombrel";
  std::string next = scratch / "build/ombrel-1.0.1";
  std::string publicKey;
  bool stall = false;
  // Declared last and so destroyed first: its destructor joins the handler threads while scratch
  // and stall, which this lambda reads, still exist. Files are looked up at each request, so a
  // test may add or rename them after the server has started.
  TestServer server{[this](const std::string& path) -> TestServer::Response {
    std::string file = scratch / ("out" + path);
    if (!fs::exists(file)) return {.status = 404, .reason = "Not Found"};
    return {.body = readFile(file), .stall = stall};
  }};
};

TEST_F(Release, InstallsTheDeltaForTheRunningVersion) {
  auto before = treeSnapshot(next);
  Feed release = feed();
  ASSERT_EQ(release.deltas.size(), 1u);
  auto installedOk = install(release);
  ASSERT_TRUE(installedOk) << installedOk.error().text();
  EXPECT_EQ(treeSnapshot(installed), before);
  // One request in the list shows that the full package was not fetched as well.
  EXPECT_EQ(server.paths(), std::vector<std::string>{"/d.delta"});
  expectNoLeftovers();
}

TEST_F(Release, InstallsTheFullPackageWithoutAMatchingDelta) {
  auto before = treeSnapshot(next);
  // The same delta is now offered for 0.9.0, which is not the installed version, so it must not
  // even be requested.
  fs::rename(scratch / "out/d.delta", scratch / "out/old.delta");
  writeFeed({{"0.9.0", "old.delta"}});
  auto installedOk = install(feed());
  ASSERT_TRUE(installedOk) << installedOk.error().text();
  EXPECT_EQ(treeSnapshot(installed), before);
  EXPECT_EQ(server.paths(), std::vector<std::string>{"/full.tar.gz"});
  expectNoLeftovers();
}

TEST_F(Release, FallsBackToTheFullPackageWhenTheDeltaComesOutWrong) {
  // A delta made against a different build of 1.0.0 patches the installed
  // binary into something that fails its SHA-256.
  std::string other = scratch / "build/other-1.0.0";
  fs::copy(installed, other, fs::copy_options::recursive);
  std::string otherBinary = binary(300000, 1);
  otherBinary.replace(200000, 3, "abc");
  write(other + "/ombrel", otherBinary, 0755);
  releaseTool("delta " + other + " " + next + " 1.0.0 1.0.1 " + scratch / "out/wrong.delta");
  // The feed is made with the release key, so this delta is turned down for what it produces and
  // not for its signature.
  writeFeed({{"1.0.0", "wrong.delta"}});
  auto before = treeSnapshot(next);

  ::testing::internal::CaptureStderr();
  auto installedOk = install(feed());
  std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(installedOk) << installedOk.error().text();
  EXPECT_EQ(treeSnapshot(installed), before);
  // The order matters: the delta is tried first and the full package only after it failed.
  EXPECT_EQ(server.paths(), (std::vector<std::string>{"/wrong.delta", "/full.tar.gz"}));
  EXPECT_NE(
      log.find("ovato: downloading the whole update, as its delta update failed: the delta update made ombrel wrong"),
      std::string::npos)
      << log;
  expectNoLeftovers();
}

TEST_F(Release, AnEmptyUpdateLeavesTheInstallationAlone) {
  fs::create_directories(scratch / "build/empty");
  // A delta to an empty folder is well formed but leaves nothing to install. That must end in an
  // error and not in an emptied installation.
  releaseTool("delta " + installed + " " + scratch / "build/empty" + " 1.0.0 1.0.1 " + scratch / "out/empty.delta");
  writeFeed({{"1.0.0", "empty.delta"}});
  auto before = treeSnapshot(installed);
  auto installedOk = install(feed());
  ASSERT_FALSE(installedOk);
  EXPECT_EQ(installedOk.error().text(), "ovato: installing the update: the update is empty");
  EXPECT_EQ(treeSnapshot(installed), before);
  expectNoLeftovers();
}

TEST_F(Release, RefusesBeforeDownloading) {
  auto before = treeSnapshot(installed);
  Feed release = feed();
  // Without deltas the package's size is the one that counts.
  release.deltas.clear();
  // 1'073'741'825 is 2^30 + 1, one byte more than 1 GiB; zero and a negative size are refused with
  // the same message.
  for (int64_t size : {int64_t{0}, int64_t{1'073'741'825}, int64_t{-1}}) {
    release.package.size = size;
    auto refused = install(release);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "ovato: installing the update: invalid size " + std::to_string(size));
  }
  publicKey = "not a key";
  auto badKey = install(feed());
  ASSERT_FALSE(badKey);
  EXPECT_EQ(badKey.error().text(), "ovato: installing the update: invalid update public key");
  // Covers all four attempts above, three sizes and one key: none of them reached the server.
  EXPECT_TRUE(server.paths().empty());
  EXPECT_EQ(treeSnapshot(installed), before);
  expectNoLeftovers();

  Feed elsewhere = feed();
  // The unusable key from above is replaced by a well-formed one, so that the key check passes and
  // the missing parent folder is what stops the installation.
  auto noRoom = installRelease({elsewhere, "1.0.0", publicKey = releaseTool("keygen " + scratch / "second.key"),
                                scratch / "missing/ombrel", httpFetch(userAgent("1.0.0"), Cancellation::create()),
                                nullptr, Cancellation::create()});
  ASSERT_FALSE(noRoom);
  EXPECT_EQ(noRoom.error().text(),
            "ovato: installing the update: cannot write next to the app: No such file or directory");
}

TEST_F(Release, APackageSignedByAnotherKeyIsRefused) {
  auto before = treeSnapshot(installed);
  // Well formed, but not the key the feed was made with, so the refusal comes from the signature
  // and not from decoding the key.
  publicKey = releaseTool("keygen " + scratch / "another.key");
  auto refused = install(feed());
  ASSERT_FALSE(refused);
  // The delta fails its signature and the full package does too.
  EXPECT_EQ(refused.error().text(), "ovato: installing the update: the update is not signed with the app's key");
  EXPECT_EQ(treeSnapshot(installed), before);
  expectNoLeftovers();
}

TEST_F(Release, CancellingDuringTheDownloadLeavesTheInstallationAlone) {
  auto before = treeSnapshot(installed);
  // Set before the installing thread starts, as the server reads it when the request arrives.
  stall = true;
  auto cancel = Cancellation::create();
  auto result = std::async(std::launch::async, [&] { return install(feed(), cancel); });
  // Ensures that cancel() lands in the middle of the body; without the wait it could come before
  // the request was made.
  server.waitForStall();
  cancel->cancel();
  Status status = result.get();
  ASSERT_FALSE(status);
  EXPECT_TRUE(status.error().is(cancelledError())) << status.error().text();
  // A cancelled delta must not count as a failed one, which would start the download of the full
  // package.
  EXPECT_EQ(server.paths(), std::vector<std::string>{"/d.delta"});
  EXPECT_EQ(treeSnapshot(installed), before);
  expectNoLeftovers();
}

TEST(UpdaterSwap, ReplacesTopLevelEntriesAndKeepsOthers) {
  Scratch s;
  write(s / "app/a", "new a");
  write(s / "app/lib/x", "new x");
  write(s / "install/a", "old a");
  write(s / "install/lib/y", "old y");
  write(s / "install/user.cfg", "kept");
  ASSERT_TRUE(swapIn(s / "app", s / "install"));
  // Modes are printed in decimal, so 420 is 0644. "lib" is exchanged as a whole, which is why the
  // old lib/y is gone, while user.cfg stays because the update has no entry of that name.
  EXPECT_EQ(treeSnapshot(s / "install"),
            (std::map<std::string, std::string>{
                {"a", "file 420 new a"}, {"lib", "dir"}, {"lib/x", "file 420 new x"}, {"user.cfg", "file 420 kept"}}));
}

TEST(UpdaterSwap, AFailedRenameIsUndone) {
  Scratch s;
  // Has no old counterpart, so the undo must take it out again, whereas for "a" it must put the
  // old file back.
  write(s / "app/0new", "brand new");
  write(s / "app/a", "new a");
  write(s / "app/b/inside", "new b");
  write(s / "app/c", "new c");
  write(s / "install/a", "old a");
  write(s / "install/b/inside", "old b");
  write(s / "install/c", "old c");
  // The backup name of "b" is taken by a folder that is not empty, so
  // moving "b" aside fails after "0new" and "a" have moved in.
  write(s / ("install/.b.old-" + std::to_string(::getpid()) + "/blocker"), "x");
  // Taken after the blocker was written, so the comparison also demands that the blocker is still
  // there.
  auto before = treeSnapshot(s / "install");
  auto swapped = swapIn(s / "app", s / "install");
  ASSERT_FALSE(swapped);
  EXPECT_NE(swapped.error().systemCode(), 0);
  EXPECT_EQ(treeSnapshot(s / "install"), before);
}

TEST(UpdaterSwap, RefusesAnEmptyUpdate) {
  Scratch s;
  s.mkdir("app");
  write(s / "install/a", "old a");
  auto swapped = swapIn(s / "app", s / "install");
  ASSERT_FALSE(swapped);
  EXPECT_EQ(swapped.error().text(), "the update is empty");
  EXPECT_EQ(readFile(s / "install/a"), "old a");
}

TEST(UpdaterSwap, StartRemovesLeftBackups) {
  Scratch s;
  // Only a leading dot, a name and ".old-" together mark a backup, be it a file or a folder.
  // "x.old-1" lacks the dot, ".old-1" has no name in between and ".hidden" no suffix, so these
  // stay.
  for (const char* name : {".ombrel.old-123", ".lib.old-9/x", ".hidden", "ombrel", "x.old-1", ".old-1"})
    write(s / (std::string("install/") + name), "x");
  removeOldBackups(s / "install");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(s / "install")) left.push_back(e.path().filename());
  // Directory iteration has no fixed order.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".hidden", ".old-1", "ombrel", "x.old-1"}));
}

TEST(UpdaterEnabled, NeedsSettingsAReleaseBuildAndRoomBesideTheInstallation) {
  Scratch s;
  std::string folder = s.mkdir("opt/ombrel");
  // The one combination that is accepted; each line below spoils a single argument of it.
  EXPECT_TRUE(updatingEnabled("https://example.org/ombrel", "key", true, folder));
  EXPECT_FALSE(updatingEnabled("", "key", true, folder));
  EXPECT_FALSE(updatingEnabled("https://example.org/ombrel", "", true, folder));
  EXPECT_FALSE(updatingEnabled("https://example.org/ombrel", "key", false, folder));
  EXPECT_FALSE(updatingEnabled("https://example.org/ombrel", "key", true, s / "missing/ombrel"));
  // The probe folder is gone again.
  EXPECT_EQ(std::distance(fs::directory_iterator(s / "opt"), fs::directory_iterator{}), 1);
}

}  // namespace
}  // namespace ombrel::updater
