// The resource root as the Reader keeps it: choosing and resetting it, its
// rules, carrying it across loads, and the asset requests it bounds.
#include <gtest/gtest.h>

#include "contract/page_calls.h"
#include "reader/reader.h"
#include "shell/fake/fake_shell.h"
#include "support/reader_fixture.h"
#include "support/scheme_body.h"
#include "support/scratch.h"

namespace ombrel {
namespace {

using shell::FakeShell;
using shell::SchemeRequest;
using testing::bodyOf;
using testing::Scratch;

// Checks how the folder that bounds image requests follows the open document. The constructor lays
// out a small tree; a test opens a page from it through openAt, changes the root through the
// dialog or setResourceRoot, and then requests files through get, which calls the Reader's
// serveAsset directly. The first segment of an asset base is a token that changes with a new load
// or a new root, so the tests compare what the old and the new token still reach.
class ReaderResources : public testing::ReaderFixture {
 protected:
  // The folder names hold a space and non-ASCII letters so that escaping in the asset base is
  // exercised. The logo lies outside the page's folder but inside notes, and other/ lies outside
  // notes altogether.
  ReaderResources() {
    dir.write("notes/a b/笔记/page.md", "![x](img/x.png)");
    dir.write("notes/a b/笔记/img/x.png", "PNG-BYTES");
    dir.write("notes/shared/logo.png", "LOGO");
    dir.write("notes/b/two.md", "two");
    dir.write("other/three.md", "three");
  }

  // A load can fail with an error or succeed with a null pointer; both record a test failure here
  // and give null, without stopping the test that called.
  DocumentPtr openAt(const std::string& relative) {
    auto opened = reader.openPath(dir / relative);
    EXPECT_TRUE(opened && *opened);
    return opened && *opened ? *opened : nullptr;
  }
  // The path must start with a slash, since it is appended straight to the host, and it is passed
  // as it stands, unescaped.
  shell::SchemeResponse get(const std::string& path) {
    SchemeRequest request;
    request.method = "GET";
    request.path = path;
    request.url = "localasset://localhost" + path;
    return reader.serveAsset(request);
  }
};

// The token of an asset base: its first path segment.
std::string tokenOf(const std::string& assetBase) {
  const std::string origin = "localasset://localhost/";
  EXPECT_TRUE(assetBase.starts_with(origin)) << assetBase;
  std::string rest = assetBase.substr(origin.size());
  return rest.substr(0, rest.find('/'));
}

TEST_F(ReaderResources, ChoosingAnAncestorWidensWhatIsServedUnderANewRevisionAndToken) {
  DocumentPtr doc = openAt("notes/a b/笔记/page.md");
  const std::string token = tokenOf(doc->assetBase);
  const std::string key = doc->recoveryKey;
  EXPECT_EQ(get("/" + token + "/img/x.png").status, 200);
  // From notes/a b/笔记 the two steps up lead to notes/shared/logo.png, which exists, so the 404
  // comes from the root and not from a missing file.
  EXPECT_EQ(get("/" + token + "/../../shared/logo.png").status, 404);
  // Unsaved text is being mirrored into the draft of this editing context.
  reader.SetDirty(true);
  ASSERT_TRUE(shell.call("Reader.SyncRecovery", {key, "page.md", "edited", true}));

  // The answer is queued before the call, because the dialog is answered from the script while the
  // call runs.
  shell.answerOpen(std::vector<std::string>{dir / "notes"});
  auto chosen = shell.call("Reader.ChooseResourceRoot");
  ASSERT_TRUE(chosen) << chosen.error().text();
  EXPECT_EQ((*chosen)["resourceRoot"], dir / "notes");
  // A new revision, so that the page takes the changed record, and a new
  // token, so that the old image base resolves no more.
  EXPECT_GT((*chosen)["revision"].get<int64_t>(), doc->revision);
  const std::string wide = tokenOf((*chosen)["assetBase"]);
  EXPECT_NE(wide, token);
  // The base now spells the way from the new root down to the page's folder, percent-encoded, so
  // that the relative "img/x.png" in the text still resolves.
  EXPECT_EQ((*chosen)["assetBase"], "localasset://localhost/" + wide + "/a%20b/%E7%AC%94%E8%AE%B0/");
  EXPECT_EQ((*chosen)["replaceDraft"], false);
  EXPECT_EQ(get("/" + token + "/img/x.png").status, 404);
  // The one event is that of the load. The choice hands its record back as the result of the call
  // and publishes nothing itself.
  EXPECT_EQ(shell.events(events::kDocumentChanged).size(), 1u);
  EXPECT_EQ(reader.Current()->revision, (*chosen)["revision"].get<int64_t>());
  auto dialog = shell.opens().at(0);
  EXPECT_EQ(dialog.title, "选择文档根目录（包含当前文档和图片）");
  EXPECT_EQ(dialog.buttonLabel, "使用此目录");
  EXPECT_EQ(dialog.defaultFolder, dir / "notes/a b/笔记");
  EXPECT_TRUE(dialog.chooseFolder);
  EXPECT_FALSE(dialog.multiple);

  auto image = get("/" + wide + "/a b/笔记/img/x.png");
  EXPECT_EQ(image.status, 200);
  EXPECT_EQ(bodyOf(image), "PNG-BYTES");
  EXPECT_EQ(bodyOf(get("/" + wide + "/shared/logo.png")), "LOGO");

  // The editing context is the same: its key, its draft and the edits stay,
  // and later syncs still reach the draft.
  EXPECT_EQ((*chosen)["recoveryKey"], key);
  EXPECT_EQ(reader.RecoveryKey(), key);
  ASSERT_TRUE(shell.call("Reader.SyncRecovery", {key, "page.md", "edited more", true}));
  auto drafts = reader.RecoveryDrafts();
  ASSERT_TRUE(drafts);
  ASSERT_EQ(drafts->size(), 1u);
  EXPECT_EQ(drafts->front().id, key);
  // A second store on the same folder reads the draft back from disk, independent of what the
  // Reader holds in memory.
  auto draft = RecoveryStore(data / "recovery").get(key);
  ASSERT_TRUE(draft) << draft.error().text();
  EXPECT_EQ(draft->markdown, "edited more");
  EXPECT_TRUE(shell.window()->edited());

  auto reset = shell.call("Reader.ResetResourceRoot");
  ASSERT_TRUE(reset);
  EXPECT_EQ((*reset)["resourceRoot"], dir / "notes/a b/笔记");
  const std::string narrow = tokenOf((*reset)["assetBase"]);
  // Resetting gives a third token instead of going back to the first, so the wide base dies as
  // well, as the 404 for an existing image shows.
  EXPECT_NE(narrow, wide);
  EXPECT_GT((*reset)["revision"], (*chosen)["revision"]);
  EXPECT_EQ((*reset)["assetBase"], "localasset://localhost/" + narrow + "/");
  EXPECT_EQ(get("/" + wide + "/a b/笔记/img/x.png").status, 404);
  EXPECT_EQ(get("/" + narrow + "/shared/logo.png").status, 404);
  EXPECT_EQ(get("/" + narrow + "/img/x.png").status, 200);

  // A change on disk afterwards keeps the new base.
  dir.write("notes/a b/笔记/page.md", "![x](img/x.png) changed");
  // The push stands for a change notice. Waiting for idle lets the watch task finish with it
  // before the current record is read.
  lastWatcher().push();
  ASSERT_TRUE(lastWatcher().waitIdle());
  EXPECT_EQ(reader.Current()->markdown, "![x](img/x.png) changed");
  EXPECT_EQ(reader.Current()->assetBase, (*reset)["assetBase"]);
  EXPECT_EQ(reader.Current()->recoveryKey, key);
}

TEST_F(ReaderResources, RefusedChoicesChangeNothing) {
  DocumentPtr doc = openAt("notes/a b/笔记/page.md");
  // The cases are a folder beside the document's branch, a file, and a folder below the document.
  // Each fails to contain the page and gets the same message.
  const struct {
    std::string directory;
    std::string message;
  } cases[] = {
      {dir / "other", "请选择包含当前文档的上级目录"},
      {dir / "notes/a b/笔记/img/x.png", "请选择包含当前文档的上级目录"},
      {dir / "notes/a b/笔记/img", "请选择包含当前文档的上级目录"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.directory);
    shell.answerOpen(std::vector<std::string>{c.directory});
    auto chosen = reader.ChooseResourceRoot(nullptr);
    ASSERT_FALSE(chosen);
    EXPECT_EQ(chosen.error().text(), c.message);
  }
  // Called directly, without the dialog, a folder that does not exist gives the system's own text
  // instead of the message above.
  auto missing = reader.setResourceRoot(dir / "nowhere", doc->path);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "No such file or directory");

  // An empty selection means the dialog was cancelled, which is a success holding null. The
  // pointer comparison below shows that the record was not even replaced by an equal copy.
  shell.answerOpen(std::vector<std::string>{});
  auto cancelled = reader.ChooseResourceRoot(nullptr);
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(*cancelled, nullptr);
  EXPECT_EQ(reader.Current(), doc);
}

TEST_F(ReaderResources, AChoiceForADocumentThatWasSwitchedIsRefused) {
  DocumentPtr first = openAt("notes/a b/笔记/page.md");
  openAt("notes/b/two.md");
  // The second argument names the document the choice was made for. It is no longer the current
  // one, so the root of two.md must stay as it was.
  auto stale = reader.setResourceRoot(dir / "notes", first->path);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().text(), "文档已切换，请重新选择目录");
  EXPECT_EQ(reader.Current()->resourceRoot, dir / "notes/b");
}

TEST_F(ReaderResources, TheRootCarriesOverToDocumentsInsideIt) {
  openAt("notes/a b/笔记/page.md");
  shell.answerOpen(std::vector<std::string>{dir / "notes"});
  ASSERT_TRUE(reader.ChooseResourceRoot(nullptr));
  // two.md lies in the chosen notes folder, so the root stays and the base ends in "/b/". three.md
  // lies outside it, so its root falls back to its own folder.
  DocumentPtr two = openAt("notes/b/two.md");
  EXPECT_EQ(two->resourceRoot, dir / "notes");
  EXPECT_EQ(two->assetBase, "localasset://localhost/" + two->recoveryKey + "/b/");
  DocumentPtr three = openAt("other/three.md");
  EXPECT_EQ(three->resourceRoot, dir / "other");
}

TEST_F(ReaderResources, AssetsOfAnEarlierLoadOrAfterResetAreNotFound) {
  for (const char* call : {"Reader.ChooseResourceRoot", "Reader.ResetResourceRoot"}) {
    auto refused = shell.call(call);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "请先打开本机 Markdown 文件");
  }
  DocumentPtr first = openAt("notes/a b/笔记/page.md");
  DocumentPtr again = openAt("notes/a b/笔记/page.md");
  // Both loads are of the same file, so only the token tells the requests apart.
  EXPECT_EQ(get("/" + first->recoveryKey + "/img/x.png").status, 404);
  EXPECT_EQ(get("/" + again->recoveryKey + "/img/x.png").status, 200);
  ASSERT_TRUE(reader.Reset());
  EXPECT_EQ(get("/" + again->recoveryKey + "/img/x.png").status, 404);
  // The token is empty here; it must not match the state in which no document is open.
  EXPECT_EQ(get("//img/x.png").status, 404);
}

}  // namespace
}  // namespace ombrel
