// The resource root as the Reader keeps it: choosing and resetting it, its
// rules, carrying it across loads, and the asset requests it bounds.
#include <gtest/gtest.h>

#include "reader/events.h"
#include "reader/reader.h"
#include "shell/fake/fake_shell.h"
#include "support/reader_fixture.h"
#include "support/scheme_body.h"
#include "support/scratch.h"

namespace ombrel {
namespace {

using shell::FakeShell;
using shell::SchemeRequest;
using testing::Scratch;
using testing::bodyOf;

class ReaderResources : public testing::ReaderFixture {
 protected:
  ReaderResources() {
    dir.write("notes/a b/笔记/page.md", "![x](img/x.png)");
    dir.write("notes/a b/笔记/img/x.png", "PNG-BYTES");
    dir.write("notes/shared/logo.png", "LOGO");
    dir.write("notes/b/two.md", "two");
    dir.write("other/three.md", "three");
  }

  DocumentPtr openAt(const std::string& relative) {
    auto opened = reader.openPath(dir / relative);
    EXPECT_TRUE(opened && *opened);
    return opened && *opened ? *opened : nullptr;
  }
  shell::SchemeResponse get(const std::string& path) {
    SchemeRequest request;
    request.method = "GET";
    request.path = path;
    request.url = "localasset://localhost" + path;
    return reader.serveAsset(request);
  }
};

TEST_F(ReaderResources, ChoosingAnAncestorWidensWhatIsServedWithoutANewRevision) {
  DocumentPtr doc = openAt("notes/a b/笔记/page.md");
  const std::string token = doc->recoveryKey;
  EXPECT_EQ(get("/" + token + "/img/x.png").status, 200);
  EXPECT_EQ(get("/" + token + "/../../shared/logo.png").status, 404);

  shell.answerOpen(std::vector<std::string>{dir / "notes"});
  auto chosen = shell.call("Reader.ChooseResourceRoot");
  ASSERT_TRUE(chosen) << chosen.error().text();
  EXPECT_EQ((*chosen)["resourceRoot"], dir / "notes");
  EXPECT_EQ((*chosen)["assetBase"], "localasset://localhost/" + token + "/a%20b/%E7%AC%94%E8%AE%B0/");
  EXPECT_EQ((*chosen)["revision"], doc->revision);
  EXPECT_EQ(shell.events(events::kDocumentChanged).size(), 1u);
  auto dialog = shell.opens().at(0);
  EXPECT_EQ(dialog.title, "选择文档根目录（包含当前文档和图片）");
  EXPECT_EQ(dialog.buttonLabel, "使用此目录");
  EXPECT_EQ(dialog.defaultFolder, dir / "notes/a b/笔记");
  EXPECT_TRUE(dialog.chooseFolder);
  EXPECT_FALSE(dialog.multiple);

  auto image = get("/" + token + "/a b/笔记/img/x.png");
  EXPECT_EQ(image.status, 200);
  EXPECT_EQ(bodyOf(image), "PNG-BYTES");
  EXPECT_EQ(bodyOf(get("/" + token + "/shared/logo.png")), "LOGO");

  auto reset = shell.call("Reader.ResetResourceRoot");
  ASSERT_TRUE(reset);
  EXPECT_EQ((*reset)["resourceRoot"], dir / "notes/a b/笔记");
  EXPECT_EQ((*reset)["assetBase"], "localasset://localhost/" + token + "/");
  EXPECT_EQ(get("/" + token + "/shared/logo.png").status, 404);
}

TEST_F(ReaderResources, RefusedChoicesChangeNothing) {
  DocumentPtr doc = openAt("notes/a b/笔记/page.md");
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
  auto missing = reader.setResourceRoot(dir / "nowhere", doc->path);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "No such file or directory");

  shell.answerOpen(std::vector<std::string>{});
  auto cancelled = reader.ChooseResourceRoot(nullptr);
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(*cancelled, nullptr);
  EXPECT_EQ(reader.Current(), doc);
}

TEST_F(ReaderResources, AChoiceForADocumentThatWasSwitchedIsRefused) {
  DocumentPtr first = openAt("notes/a b/笔记/page.md");
  openAt("notes/b/two.md");
  auto stale = reader.setResourceRoot(dir / "notes", first->path);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().text(), "文档已切换，请重新选择目录");
  EXPECT_EQ(reader.Current()->resourceRoot, dir / "notes/b");
}

TEST_F(ReaderResources, TheRootCarriesOverToDocumentsInsideIt) {
  openAt("notes/a b/笔记/page.md");
  shell.answerOpen(std::vector<std::string>{dir / "notes"});
  ASSERT_TRUE(reader.ChooseResourceRoot(nullptr));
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
  EXPECT_EQ(get("/" + first->recoveryKey + "/img/x.png").status, 404);
  EXPECT_EQ(get("/" + again->recoveryKey + "/img/x.png").status, 200);
  ASSERT_TRUE(reader.Reset());
  EXPECT_EQ(get("/" + again->recoveryKey + "/img/x.png").status, 404);
  EXPECT_EQ(get("//img/x.png").status, 404);
}

}  // namespace
}  // namespace ombrel
