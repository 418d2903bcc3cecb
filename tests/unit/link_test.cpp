/*
 * Runs relativeDocument on link texts against a real folder tree and checks either the file it
 * resolves to or the exact error. A fresh tree under /tmp is built for each test and removed
 * afterwards, so a test may change permissions without affecting the next. The tests separate
 * three kinds of failure: a refusal with one of four fixed messages, a bare system error when the
 * target is missing or leads outside, and a prefixed system error when the target is found but
 * cannot be opened. Names, pipes, folders and symbolic links in the tree each exist to trigger one
 * of these outcomes.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/document.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// For link text that cannot be a local path at all: a scheme, a server or drive prefix, a query, a
// broken percent escape, a NUL or a line break.
const std::string kNotLocal = "此链接不是本地 Markdown 文档";
// For local paths that are not a bare Markdown name in the document's folder; a wrong extension
// and an empty link get this message too.
const std::string kNotBesideDocument = "仅支持打开当前文档目录内的 Markdown 链接";
// For a document folder outside the chosen root. Reserved device names share this message, even
// when no root is set.
const std::string kOutsideRoot = "链接超出允许的文档根目录，请先在文件菜单中选择根目录";
const std::string kNotRegular = "链接必须指向普通 Markdown 文件";

// A library folder holding the open document's folder, a sibling folder
// outside the library, and the files links may name.
class LinkFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so this must be a writable array, not a
    // pointer to a literal.
    char name[] = "/tmp/ombrel-link-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr) << std::strerror(errno);
    temp_ = name;
    library_ = temp_ + "/library";
    docs_ = library_ + "/docs";
    outside_ = temp_ + "/outside";
    // Folders come first because an ofstream does not create missing ones. The one called
    // folder.md has a Markdown name without being a file.
    for (const std::string& folder : {library_, docs_, docs_ + "/sub", docs_ + "/folder.md", outside_})
      fs::create_directories(folder);
    for (const std::string& file :
         {docs_ + "/doc.md", docs_ + "/b.md", docs_ + "/my notes.md", docs_ + "/笔记.md", docs_ + "/b.txt",
          docs_ + "/CON.md", docs_ + "/sub/c.md", library_ + "/top.md", outside_ + "/secret.md"})
      std::ofstream(file) << "# text\n";
    // A plain blocking open of a pipe for reading waits for a writer, and none comes here, so code
    // that opens before it checks the file type could hang this test.
    ASSERT_EQ(::mkfifo((docs_ + "/pipe.md").c_str(), 0600), 0);
    fs::create_symlink(outside_ + "/secret.md", docs_ + "/escape.md");
    // A relative target is read from the folder holding the symbolic link, here the library, so
    // this leads to the outside folder next to it.
    fs::create_symlink("../outside/secret.md", library_ + "/relative-escape.md");
    fs::create_symlink("b.md", docs_ + "/alias.md");
    fs::create_symlink("b.txt", docs_ + "/text-alias.md");
  }
  void TearDown() override {
    std::error_code ignored;
    // The error_code overload keeps a failed cleanup from throwing, and symbolic links are removed
    // themselves, not what they point to.
    fs::remove_all(temp_, ignored);
  }

  std::string temp_, library_, docs_, outside_;
};

TEST_F(LinkFiles, ReadsAFileBesideTheDocument) {
  struct Case {
    const char* link;
    std::string root;  // the resource root; empty for none
    std::string expected;
  };
  // The fragment is cut off and percent escapes are decoded before the lookup. The expected path
  // is that of the final file: alias.md reports b.md. A trailing slash on the root changes
  // nothing.
  const Case cases[] = {
      {"b.md", "", docs_ + "/b.md"},
      {"b.md#section-2", "", docs_ + "/b.md"},
      {"b.md#%E4%B8%AD", "", docs_ + "/b.md"},
      {"my%20notes.md", "", docs_ + "/my notes.md"},
      {"%E7%AC%94%E8%AE%B0.md", "", docs_ + "/笔记.md"},
      {"笔记.md", "", docs_ + "/笔记.md"},
      {"alias.md", "", docs_ + "/b.md"},  // a link that stays inside is followed
      {"b.md", library_, library_ + "/docs/b.md"},
      {"b.md", library_ + "/", library_ + "/docs/b.md"},
      {"b.md", docs_, docs_ + "/b.md"},
  };
  for (const Case& c : cases) {
    auto resolved = relativeDocument(docs_ + "/doc.md", c.link, {c.root});
    ASSERT_TRUE(resolved) << c.link << ": " << resolved.error().text();
    EXPECT_EQ(resolved->path, c.expected) << c.link;
    EXPECT_EQ(resolved->markdown, "# text\n") << c.link;
  }
  auto withoutRoots = relativeDocument(docs_ + "/doc.md", "b.md", {});
  ASSERT_TRUE(withoutRoots) << withoutRoots.error().text();
  EXPECT_EQ(withoutRoots->path, docs_ + "/b.md");
  EXPECT_EQ(withoutRoots->name, "b.md");
}

TEST_F(LinkFiles, RefusesLinksThatAreNotBareLocalMarkdownNames) {
  struct Case {
    const char* link;
    std::string root;
    std::string message;
  };
  // The root never widens what a link may name: sub/c.md stays refused with the whole library as
  // root. Escapes are decoded before the name is judged, so sub%2Fc.md counts as a path with a
  // folder, and a bad escape is refused even in the fragment. CON.md exists in the tree, so its
  // name alone causes the refusal, while con.markdown does not exist and still gets the message
  // instead of ENOENT.
  const Case cases[] = {
      {"https://example.com/b.md", "", kNotLocal},
      {"file:///tmp/b.md", "", kNotLocal},
      {"mailto:someone@example.com", "", kNotLocal},
      {"//server/share/b.md", "", kNotLocal},
      {"C:/docs/b.md", "", kNotLocal},
      {"C:\\docs\\b.md", "", kNotLocal},
      {"b.md?raw=1", "", kNotLocal},
      {"b.md?", "", kNotLocal},
      {"b%zz.md", "", kNotLocal},
      {"b.md%2", "", kNotLocal},
      {"b.md#%zz", "", kNotLocal},
      {"b%00.md", "", kNotLocal},
      {"b.md\n", "", kNotLocal},
      {"sub/c.md", "", kNotBesideDocument},
      {"sub/c.md", library_, kNotBesideDocument},
      {"../top.md", library_, kNotBesideDocument},
      {"./b.md", "", kNotBesideDocument},
      {"/tmp/b.md", "", kNotBesideDocument},
      {"sub%2Fc.md", "", kNotBesideDocument},
      {"sub\\c.md", "", kNotBesideDocument},
      {"b.txt", "", kNotBesideDocument},
      {"#heading", "", kNotBesideDocument},
      {"", "", kNotBesideDocument},
      {"..", "", kNotBesideDocument},
      {"b.md", outside_, kOutsideRoot},
      {"b.md", docs_ + "/sub", kOutsideRoot},
      {"CON.md", "", kOutsideRoot},
      {"con.markdown", "", kOutsideRoot},
      {"Lpt1.md", library_, kOutsideRoot},
      {"nul.tar.md", "", kOutsideRoot},
      // The device names the asset rules refuse are refused for links too.
      {"COM0.md", "", kOutsideRoot},
      {"aux%20.md", "", kOutsideRoot},
      {"CONIN$.md", "", kOutsideRoot},
      {"folder.md", "", kNotRegular},
      {"pipe.md", "", kNotRegular},
      // The name is a Markdown name, the file it leads to is not.
      {"text-alias.md", "", kNotRegular},
  };
  for (const Case& c : cases) {
    auto resolved = relativeDocument(docs_ + "/doc.md", c.link, {c.root});
    ASSERT_FALSE(resolved) << c.link << " gave " << resolved->path;
    EXPECT_EQ(resolved.error().text(), c.message) << c.link << " with root " << c.root;
  }
}

TEST_F(LinkFiles, PassesOnTheSystemErrorWhenTheTargetCannotBeReached) {
  struct Case {
    const char* label;
    std::string document, link, root;
    int code;
  };
  // These links pass the name rules and fail only when the file is looked up, so the text is the
  // system's own, without a prefix. In the last case the document lies in the library folder
  // itself, which makes that folder the base.
  const Case cases[] = {
      {"missing file", docs_ + "/doc.md", "missing.md", "", ENOENT},
      // The name lies inside the base folder, the file it leads to does not.
      {"absolute link leaving the base", docs_ + "/doc.md", "escape.md", "", EXDEV},
      {"absolute link leaving the root", docs_ + "/doc.md", "escape.md", library_, EXDEV},
      {"relative link leaving the root", library_ + "/top.md", "relative-escape.md", "", EXDEV},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto resolved = relativeDocument(c.document, c.link, {c.root});
    ASSERT_FALSE(resolved) << resolved->path;
    EXPECT_EQ(resolved.error().systemCode(), c.code);
    EXPECT_EQ(resolved.error().text(), std::strerror(c.code));
  }
}

TEST_F(LinkFiles, WrapsTheSystemErrorWhenTheTargetCannotBeOpened) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  // The folder stays searchable, so b.md is still found and only opening it fails, which gives the
  // prefixed message. Removing the file later needs rights on the folder, not on the file.
  ASSERT_EQ(::chmod((docs_ + "/b.md").c_str(), 0), 0);
  auto resolved = relativeDocument(docs_ + "/doc.md", "b.md", {});
  ASSERT_FALSE(resolved);
  EXPECT_EQ(resolved.error().text(), std::string("无法打开链接：") + std::strerror(EACCES));
}

}  // namespace
}  // namespace ombrel
