// Saving: the atomic replacement on its own, saveMarkdown's checks, formats,
// limits, conflict tests, links and permission bits, and Reader::Save with
// its dialog, its revision and generation tests and the reload.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>

#include "common/atomic_file.h"
#include "contract/page_calls.h"
#include "reader/reader.h"
#include "save/save.h"
#include "shell/fake/fake_shell.h"
#include "support/reader_fixture.h"
#include "support/scratch.h"

namespace ombrel {
namespace {

using shell::FakeShell;
using testing::readFile;
using testing::Scratch;

// The expected messages are spelled out here and not taken from the program, so a change of
// wording there makes these tests fail.
constexpr const char* kChangedOnDisk = "文件已被其他程序修改或移除，请先重新载入，或另存为新文件";
constexpr const char* kStaleRevision = "文件已在外部更新。请加载磁盘版本，或将当前修改另存为新文件。";
constexpr const char* kSwitched = "文档已切换，本次保存已取消；编辑内容仍保留在编辑器中";
constexpr const char* kNotMarkdownTarget = "请选择 Markdown 保存路径（.md、.markdown、.mdown 或 .mkd）";
constexpr const char* kBom = "\xEF\xBB\xBF";

// The names in `folder` that start with `prefix`.
std::vector<std::string> namesStartingWith(const std::string& folder, std::string_view prefix) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    // An empty prefix matches every name, which lets a test count all entries of a folder. The
    // order is whatever the directory yields, so callers should rely on the count alone.
    if (name.starts_with(prefix)) names.push_back(name);
  }
  return names;
}

// The short prefix catches `.ombrel-save-` as well as the `.ombrel-test-` used below. Subfolders
// are not searched.
std::vector<std::string> leftovers(const Scratch& dir) { return namesStartingWith(dir.path(), ".ombrel-"); }

// The mask 07777 drops the file type and keeps the set-id and sticky bits beside the usual nine.
// stat follows links, so a link yields its target's bits. If stat fails, the expectation names the
// path and the zeroed struct gives 0.
mode_t permissionBits(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Sets the process's umask for one test and puts the old one back.
class UmaskGuard {
 public:
  // umask() returns the mask it replaces, so one call both sets the new mask and saves the old
  // one.
  explicit UmaskGuard(mode_t mask) : old_(::umask(mask)) {}
  ~UmaskGuard() { ::umask(old_); }

 private:
  mode_t old_;
};

// Loads a file to serve as the source of a later save. A failed load is reported by EXPECT,
// because ASSERT cannot be used in a function that returns a value, and the empty Document keeps
// the test from dereferencing a missing result.
Document readBack(const std::string& path) {
  auto document = readDocument(path);
  EXPECT_TRUE(document) << (document ? "" : document.error().text());
  return document ? *document : Document{};
}

// --- The atomic replacement ---

TEST(AtomicFile, ReplacesTheFileWithExactBitsAndLeavesNothingBehind) {
  Scratch dir;
  // The old text is the longer one, so writing over it in place without truncation would leave a
  // visible tail.
  std::string target = dir.write("prefs.json", "old contents, longer than the new");
  // The bits are set on the file itself, so the umask cannot narrow them.
  UmaskGuard mask(077);
  AtomicFileOptions options;
  options.prefix = ".ombrel-test-";
  // Under the mask 077 a file merely created with 0664 would end up with 0600.
  options.mode = 0664;
  std::string seen;
  // The hook is the one moment when the temporary's path can be seen; the default Status lets the
  // replacement go on.
  options.afterCreate = [&](const std::string& temporary) {
    seen = temporary;
    return Status();
  };
  ASSERT_TRUE(atomicReplace(target, "new", options));
  EXPECT_EQ(readFile(target), "new");
  EXPECT_EQ(permissionBits(target), 0664);
  // The temporary lived beside the destination, under the given prefix.
  EXPECT_TRUE(seen.starts_with(dir.path() + "/.ombrel-test-")) << seen;
  EXPECT_TRUE(leftovers(dir).empty());
}

TEST(AtomicFile, AnyFailureKeepsTheDestinationAndRemovesTheTemporary) {
  // The result is compared with this error through is(), so a failure for some other reason does
  // not pass as the planned one.
  const Error injected = Error::message("injected");
  const struct {
    const char* name;
    std::function<void(AtomicFileOptions&, bool& temporaryExisted)> arrange;
  } cases[] = {
      {"failure once the temporary exists",
       [&](AtomicFileOptions& options, bool& existed) {
         options.afterCreate = [&](const std::string& temporary) -> Status {
           existed = std::filesystem::exists(temporary);
           return fail(injected);
         };
       }},
      {"the last test before the swap refuses",
       [&](AtomicFileOptions& options, bool& existed) {
         // This hook receives no path, so here the flag only records that the replacement got as
         // far as the last test.
         options.beforeRename = [&]() -> Status {
           existed = true;
           return fail(injected);
         };
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch dir;
    std::string target = dir.write("doc.md", "original");
    AtomicFileOptions options;
    // The hooks keep a reference to this flag, so it has to outlive the call to atomicReplace.
    bool existed = false;
    c.arrange(options, existed);
    auto replaced = atomicReplace(target, "replacement", options);
    ASSERT_FALSE(replaced);
    EXPECT_TRUE(replaced.error().is(injected));
    EXPECT_TRUE(existed);
    EXPECT_EQ(readFile(target), "original");
    EXPECT_TRUE(leftovers(dir).empty());
  }
}

TEST(AtomicFile, AMissingFolderFailsWithTheCreateMessage) {
  Scratch dir;
  AtomicFileOptions options;
  // The %w is filled with the system's text for the error, while the number itself stays available
  // through systemCode().
  options.messages.create = "无法创建临时文件：%w";
  auto replaced = atomicReplace(dir / "missing/doc.md", "x", options);
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error().text(), "无法创建临时文件：" + std::string(std::strerror(ENOENT)));
  EXPECT_EQ(replaced.error().systemCode(), ENOENT);
}

// A write that stores only part of the bytes (here the file-size limit cuts
// it short, as a full disk would) must fail, never rename a short file into
// place. Run in a child, as the limit belongs to the whole process.
TEST(AtomicFile, AShortWriteFailsAndLeavesTheDestination) {
  Scratch dir;
  std::string target = dir.write("doc.md", "original");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // SIGXFSZ is ignored above because its default action would kill the child before the write
    // could report EFBIG. With a limit of 1000 bytes, a write of 5000 can store the first 1000,
    // and only a further write fails. Code that took the first count for success would put a file
    // of 1000 bytes in place.
    struct rlimit limit {
      1000, 1000
    };
    // The child reports through its exit status: 10 if the limit could not be set, 11 if the
    // replacement succeeded, 12 if the message is wrong, and 0 if all went as expected. _exit runs
    // no destructors, so the child's copy of `dir` does not touch the folder that the parent
    // checks afterwards.
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(10);
    AtomicFileOptions options;
    options.messages.write = "无法写入文档：%w";
    auto replaced = atomicReplace(target, std::string(5000, 'x'), options);
    if (replaced) ::_exit(11);
    if (replaced.error().text() != "无法写入文档：" + std::string(std::strerror(EFBIG))) ::_exit(12);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The exit status has a meaning only for a child that ended by itself, so this is asserted
  // before it is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(readFile(target), "original");
  EXPECT_TRUE(leftovers(dir).empty());
}

// --- saveMarkdown ---

TEST(SaveMarkdown, WritesInTheSourceFilesOwnFormat) {
  // The byte-order mark is carried over whether or not the text was edited. For edited text the
  // more frequent of CRLF and LF wins: `a\r\nb\r\nc\nd` has two CRLF against one LF, so every
  // break is written as CRLF. In `a\rb\rc` neither occurs, and the result uses LF.
  const struct {
    const char* name;
    std::string onDisk;
    std::optional<std::string> edited;  // none: the text as loaded
    std::string written;
  } cases[] = {
      {"unchanged text with mark and CRLF", std::string(kBom) + "a\r\nb\r\n", std::nullopt,
       std::string(kBom) + "a\r\nb\r\n"},
      {"edited text with mark and CRLF", std::string(kBom) + "a\r\nb\r\n", "a\nb\nc\n",
       std::string(kBom) + "a\r\nb\r\nc\r\n"},
      {"unchanged mixed endings and lone CR", "a\r\nb\nc\r\nd\re", std::nullopt, "a\r\nb\nc\r\nd\re"},
      {"edited mixed endings take the dominant one", "a\r\nb\r\nc\nd", "a\nb\nc\nD", "a\r\nb\r\nc\r\nD"},
      {"lone CR breaks are not counted", "a\rb\rc", "a\nb\nC", "a\nb\nC"},
      {"CRLF from the editor into an LF file", "a\nb\n", "a\r\nB\r\n", "a\nB\n"},
      {"an empty file gets the edited text", "", "new\n", "new\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch dir;
    std::string path = dir.write("doc.md", c.onDisk);
    Document source = readBack(path);
    // A row without edited text hands back exactly what was loaded. That has to reproduce the raw
    // bytes, since encoding with a single line ending could never restore a file that mixes CRLF,
    // LF and a lone CR.
    auto saved = saveMarkdown(path, c.edited.value_or(source.markdown), source.markdown, &source);
    ASSERT_TRUE(saved) << saved.error().text();
    EXPECT_EQ(readFile(path), c.written);
    EXPECT_TRUE(leftovers(dir).empty());
  }
}

TEST(SaveMarkdown, TextAndEncodedSizeLimits) {
  // Both sources are built by hand. Their loaded text, `old`, differs from every text in the
  // table, so no row counts as an unchanged document whose raw bytes could be written back.
  Document crlf;
  crlf.lineEnding = "\r\n";
  crlf.markdown = "old";
  crlf.rawMarkdown = "old";
  Document marked;
  marked.bom = true;
  marked.markdown = "old";
  marked.rawMarkdown = std::string(kBom) + "old";

  // This text is 10 bytes under the limit and has 20 line breaks. Each becomes CRLF and adds a
  // byte, which makes 10 bytes too many. The row that cuts the text to 20 under the limit keeps
  // all 20 breaks and lands exactly on the limit, which is still allowed.
  std::string justUnder(kMaxDocumentBytes - 10, 'x');
  for (size_t i = 0; i < 20; ++i) justUnder[i * 1000] = '\n';
  const struct {
    const char* name;
    std::string text;
    const Document* source;
    const char* refused;  // null: saved
  } cases[] = {
      {"exactly the limit", std::string(kMaxDocumentBytes, 'a'), nullptr, nullptr},
      {"one byte over", std::string(kMaxDocumentBytes + 1, 'a'), nullptr, "文件超过 8 MB，无法保存"},
      {"under the limit until CRLF is applied", justUnder, &crlf, "保留原文件格式后超过 8 MB，无法保存"},
      {"under the limit with CRLF", justUnder.substr(0, kMaxDocumentBytes - 20), &crlf, nullptr},
      {"the limit plus a byte-order mark", std::string(kMaxDocumentBytes, 'a'), &marked,
       "保留原文件格式后超过 8 MB，无法保存"},
      {"invalid UTF-8", "ok \xC0\xAF", nullptr, "内容不是有效的 UTF-8 编码，无法保存"},
      {"a surrogate", "\xED\xA0\x80", nullptr, "内容不是有效的 UTF-8 编码，无法保存"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch dir;
    std::string path = dir / "big.md";
    // The target does not exist yet and no expected text is passed, so no conflict test can refuse
    // the save before the limits do. It also means that a refused save must not have created the
    // file.
    auto saved = saveMarkdown(path, c.text, std::nullopt, c.source);
    if (c.refused) {
      ASSERT_FALSE(saved);
      EXPECT_EQ(saved.error().text(), c.refused);
      EXPECT_FALSE(std::filesystem::exists(path));
    } else {
      ASSERT_TRUE(saved) << saved.error().text();
      EXPECT_EQ(readFile(path), encodeDocument(c.text, c.source));
      EXPECT_TRUE(readDocument(path)) << "a saved file must open again";
    }
    EXPECT_TRUE(leftovers(dir).empty());
  }
}

TEST(SaveMarkdown, OnlyRegularMarkdownTargets) {
  Scratch dir;
  // The name passes the extension test, so this folder reaches the test for a regular file.
  dir.mkdir("folder.md");
  // Only the last extension of the last path component counts, and its case is ignored. `a.md.txt`
  // is therefore refused, and so is `a.md/b`, whose folder has the right extension but whose file
  // has none.
  const struct {
    const char* target;
    const char* refused;
  } cases[] = {
      {"Notes.MD", nullptr},
      {"a.markdown", nullptr},
      {"a.mdown", nullptr},
      {"a.mkd", nullptr},
      {"a.txt", kNotMarkdownTarget},
      {"README", kNotMarkdownTarget},
      {"a.md.txt", kNotMarkdownTarget},
      {"a.md/b", kNotMarkdownTarget},
      {"folder.md", "只能保存到普通 Markdown 文件"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    auto saved = saveMarkdown(dir / c.target, "text", std::nullopt, nullptr);
    if (c.refused) {
      ASSERT_FALSE(saved);
      EXPECT_EQ(saved.error().text(), c.refused);
    } else {
      ASSERT_TRUE(saved) << saved.error().text();
      EXPECT_EQ(readFile(dir / c.target), "text");
    }
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.md"));
  EXPECT_TRUE(leftovers(dir).empty());
}

TEST(SaveMarkdown, ARelativeUncleanPathIsSavedWhereItLeads) {
  Scratch dir;
  dir.mkdir("sub");
  std::string previous = std::filesystem::current_path();
  std::filesystem::current_path(dir / "sub");
  // Seen from `sub`, the first `..` leads to the scratch folder and `sub/..` returns to it, so the
  // file lands beside `sub` and not inside it.
  auto saved = saveMarkdown("./../sub/../doc.md", "text", std::nullopt, nullptr);
  // The working directory belongs to the whole process. It is put back before the first assertion,
  // because a failing ASSERT returns at once and would leave later tests in the scratch folder.
  std::filesystem::current_path(previous);
  ASSERT_TRUE(saved) << saved.error().text();
  EXPECT_EQ(readFile(dir / "doc.md"), "text");
}

// The disk is compared with what was loaded before writing and again just
// before the swap; every difference refuses the save and leaves the other
// program's file as it is.
TEST(SaveMarkdown, TheFileMustStillHoldWhatWasLoaded) {
  const struct {
    const char* name;
    bool beforeWriting;  // else between the temporary file and the swap
    std::function<void(const Scratch&, const std::string& path)> change;
    std::string disk;        // what the file then holds
    bool readError = false;  // the file cannot be read back
  } cases[] = {
      {"other text", true, [](const Scratch& dir, const std::string&) { dir.write("doc.md", "theirs\n"); }, "theirs\n"},
      {"same text, other line endings", true,
       [](const Scratch& dir, const std::string&) { dir.write("doc.md", "a\r\nb\r\n"); }, "a\r\nb\r\n"},
      {"deleted", true, [](const Scratch&, const std::string& path) { std::filesystem::remove(path); }, "", true},
      {"no longer UTF-8", true, [](const Scratch& dir, const std::string&) { dir.write("doc.md", "a\xFF"); }, "a\xFF",
       true},
      {"other text just before the swap", false,
       [](const Scratch& dir, const std::string&) { dir.write("doc.md", "theirs\n"); }, "theirs\n"},
      {"deleted just before the swap", false,
       [](const Scratch&, const std::string& path) { std::filesystem::remove(path); }, "", true},
      {"replaced by a link to an equal copy just before the swap", false,
       [](const Scratch& dir, const std::string& path) {
         // The text is equal to what was loaded, but the path now resolves to copy.md. A
         // comparison of the text alone would let this save through.
         dir.write("copy.md", "a\nb\n");
         std::filesystem::remove(path);
         std::filesystem::create_symlink(dir / "copy.md", path);
       },
       "a\nb\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch dir;
    std::string path = dir.write("doc.md", "a\nb\n");
    Document source = readBack(path);
    SaveHooks hooks;
    if (c.beforeWriting) {
      c.change(dir, path);
    } else {
      // By the time the temporary exists the first comparison has already passed, so a change made
      // here can be caught only by the second one, just before the swap.
      hooks.afterCreate = [&](const std::string&) {
        c.change(dir, path);
        return Status();
      };
    }
    auto saved = saveMarkdown(path, "mine\n", source.markdown, &source, hooks);
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().is(errChangedOnDisk));
    if (c.readError) {
      EXPECT_TRUE(saved.error().text().starts_with(std::string(kChangedOnDisk) + "："));
      // The full-width colon takes three bytes in UTF-8. Anything longer than the message plus 3
      // shows that a cause follows the colon.
      EXPECT_GT(saved.error().text().size(), std::string(kChangedOnDisk).size() + 3);
    } else {
      EXPECT_EQ(saved.error().text(), kChangedOnDisk);
      EXPECT_EQ(saved.error().cause(), nullptr) << "returned unchanged, not wrapped";
    }
    // An empty `disk` means that the file is gone; no row leaves an empty file behind.
    EXPECT_EQ(std::filesystem::exists(path), !c.disk.empty());
    if (!c.disk.empty()) { EXPECT_EQ(readFile(path), c.disk); }
    EXPECT_TRUE(leftovers(dir).empty());
  }
}

TEST(SaveMarkdown, TheCheckerComparesNormalisedTextAndPathAndNamesReadErrors) {
  Scratch dir;
  // An empty second argument leaves out the comparison of the resolved path, so only reading and
  // text matter here.
  auto checked = checkExpectedMarkdown(dir / "gone.md", "", "x", nullptr);
  ASSERT_FALSE(checked);
  EXPECT_TRUE(checked.error().is(errChangedOnDisk));
  EXPECT_EQ(checked.error().text(), std::string(kChangedOnDisk) + "：无法找到文件：" + std::strerror(ENOENT));
  // A match with another resolved path is still a change: the path now leads elsewhere.
  std::string path = dir.write("here.md", "x\ny\n");
  EXPECT_TRUE(checkExpectedMarkdown(path, path, "x\ny\n", nullptr));
  EXPECT_FALSE(checkExpectedMarkdown(path, dir / "there.md", "x\ny\n", nullptr));
  // The expected text is compared with its line breaks normalised.
  EXPECT_TRUE(checkExpectedMarkdown(path, "", "x\r\ny\r", nullptr));
  // The final `\r\r` counts as two breaks. The expected text becomes `x\ny\n\n`, one line break
  // more than the file holds.
  EXPECT_FALSE(checkExpectedMarkdown(path, "", "x\r\ny\r\r", nullptr));
}

TEST(SaveMarkdown, ThroughALinkTheTargetIsReplacedAndTheLinkStays) {
  Scratch dir;
  std::string real = dir.write("real.md", "old\n");
  std::string link = dir / "link.md";
  // The link holds a relative name, which must read the same after the save.
  std::filesystem::create_symlink("real.md", link);
  Document source = readBack(link);
  // Loading resolves the link, so the source names the real file although the save below is given
  // the link. Renaming the temporary over the link itself would turn it into a regular file and
  // leave real.md with the old text.
  ASSERT_EQ(source.path, real);
  ASSERT_TRUE(saveMarkdown(link, "new\n", source.markdown, &source));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(std::filesystem::read_symlink(link), "real.md");
  EXPECT_EQ(readFile(real), "new\n");
  EXPECT_TRUE(leftovers(dir).empty());
}

TEST(SaveMarkdown, PermissionBitsAreCarriedOverOrPrivateForANewFile) {
  // A wide umask would narrow bits that merely passed through creation.
  UmaskGuard mask(077);
  // A file with 0444 can be replaced too, since a rename needs write permission on the folder and
  // not on the file.
  for (mode_t bits : {mode_t(0644), mode_t(0666), mode_t(0444), mode_t(0750)}) {
    SCOPED_TRACE(bits);
    Scratch dir;
    std::string path = dir.write("doc.md", "old");
    ASSERT_EQ(::chmod(path.c_str(), bits), 0);
    ASSERT_TRUE(saveMarkdown(path, "new", std::nullopt, nullptr));
    EXPECT_EQ(readFile(path), "new");
    EXPECT_EQ(permissionBits(path), bits);
  }
  // With a umask of 0 nothing narrows the mode, so the 0600 expected below must be the save's own
  // choice. The two guards are destroyed in reverse order: this one restores 077, then the first
  // restores the mask the process started with.
  UmaskGuard none(0);
  Scratch dir;
  ASSERT_TRUE(saveMarkdown(dir / "fresh.md", "new", std::nullopt, nullptr));
  EXPECT_EQ(permissionBits(dir / "fresh.md"), 0600);
}

// --- Reader::Save ---

class SaveFromThePage : public testing::ReaderFixture {};

TEST_F(SaveFromThePage, APlainSaveWritesTheOpenFileAndLoadsItAgain) {
  std::string path = dir.write("notes.md", std::string(kBom) + "one\r\ntwo\r\n");
  DocumentPtr before = open(path);
  // The edits are marked as unsaved so that the confirmDiscard check further down can show that
  // the reload cleared the mark.
  reader.SetDirty(true);

  // Save has three outcomes: an error, a null pointer when the user cancelled, or the document as
  // loaded again from the disk. That is why the result is tested twice before it is used.
  auto saved = reader.Save(shell.window(), "one\ntwo\nthree\n", before->revision, false);
  ASSERT_TRUE(saved) << saved.error().text();
  ASSERT_TRUE(*saved);
  EXPECT_TRUE(shell.saves().empty());
  EXPECT_EQ(readFile(path), std::string(kBom) + "one\r\ntwo\r\nthree\r\n");
  const Document& after = **saved;
  EXPECT_EQ(after.markdown, "one\ntwo\nthree\n");
  EXPECT_EQ(after.revision, before->revision + 1);
  EXPECT_FALSE(after.replaceDraft);
  EXPECT_TRUE(after.watching);
  EXPECT_NE(after.recoveryKey, before->recoveryKey);
  EXPECT_EQ(reader.Current(), *saved);
  // One publication comes from opening the file and the other from the reload after the save.
  ASSERT_EQ(published().size(), 2u);
  EXPECT_EQ(published()[1].payload["revision"], after.revision);
  EXPECT_EQ(published()[1].payload["replaceDraft"], false);
  // The reload cleared the edits: nothing is asked before the next open.
  EXPECT_TRUE(reader.confirmDiscard());
  EXPECT_TRUE(shell.messages().empty());
  EXPECT_TRUE(leftovers(dir).empty());
}

TEST_F(SaveFromThePage, SavingUnchangedTextRewritesTheExactBytesAndReloads) {
  const std::string mixed = "a\r\nb\nc\rd";
  std::string path = dir.write("mixed.md", mixed);
  DocumentPtr before = open(path);
  // The text goes back as it was loaded, so all three kinds of line break must survive. The file
  // is still loaded again, which raises the revision although no text changed.
  auto saved = reader.Save(nullptr, before->markdown, before->revision, false);
  ASSERT_TRUE(saved && *saved);
  EXPECT_EQ(readFile(path), mixed);
  EXPECT_EQ((*saved)->revision, before->revision + 1);
}

TEST_F(SaveFromThePage, TheDialogIsShownWithoutADocumentOrForSaveAs) {
  // No document: the dialog offers the default name; a cancelled dialog changes nothing.
  shell.answerSave(std::optional<std::string>());
  auto cancelled = reader.Save(nullptr, "text", 0, false);
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(*cancelled, nullptr);
  // A failing dialog reports its own error.
  shell.answerSave(fail("no display"));
  auto failed = reader.Save(nullptr, "text", 0, false);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "no display");

  DocumentPtr doc = open(dir.write("named.md", "x"));
  // An empty path counts as a cancelled dialog, just like no path at all.
  shell.answerSave(std::optional<std::string>(""));
  auto empty = reader.Save(nullptr, "text", doc->revision, true);
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, nullptr);

  // The first two dialogs were shown without a document, the cancelled one and the failed one. The
  // third is the save-as of named.md and offers that name.
  auto dialogs = shell.saves();
  ASSERT_EQ(dialogs.size(), 3u);
  EXPECT_EQ(dialogs[0].title, "保存 Markdown");
  EXPECT_EQ(dialogs[0].defaultName, "未命名.md");
  EXPECT_EQ(dialogs[0].defaultFolder, "");
  ASSERT_EQ(dialogs[0].filters.size(), 1u);
  EXPECT_EQ(dialogs[0].filters[0].name, "Markdown");
  EXPECT_EQ(dialogs[0].filters[0].extensions, (std::vector<std::string>{"md", "markdown", "mdown", "mkd"}));
  EXPECT_EQ(dialogs[2].defaultName, "named.md");
  EXPECT_EQ(readFile(dir / "named.md"), "x");
  // Only the opening of named.md was published, so neither a cancelled dialog nor a failed one
  // reached the page.
  EXPECT_EQ(published().size(), 1u);
  EXPECT_EQ(namesStartingWith(dir.path(), "").size(), 1u);
}

TEST_F(SaveFromThePage, ANameWithoutExtensionGetsMdAndOtherExtensionsAreJudgedByTheSave) {
  dir.mkdir("my.folder");
  // The dot in `my.folder` is not taken for an extension of `plain`. An extension that is present
  // is left alone, so letter.txt is refused and does not become letter.txt.md.
  const struct {
    const char* chosen;
    const char* written;  // null: refused with the extension message
  } cases[] = {
      {"notes", "notes.md"},
      {"my.folder/plain", "my.folder/plain.md"},
      {"upper.MD", "upper.MD"},
      {"letter.txt", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    shell.answerSave(std::optional<std::string>(dir / c.chosen));
    // The revision 0 has no effect here, because a save-as does not compare revisions.
    auto saved = reader.Save(nullptr, "# text\n", 0, true);
    if (!c.written) {
      ASSERT_FALSE(saved);
      EXPECT_EQ(saved.error().text(), kNotMarkdownTarget);
      EXPECT_FALSE(std::filesystem::exists(dir / c.chosen));
      continue;
    }
    ASSERT_TRUE(saved && *saved) << (saved ? "cancelled" : saved.error().text());
    EXPECT_EQ((*saved)->path, dir / c.written);
    EXPECT_EQ(readFile(dir / c.written), "# text\n");
  }
}

TEST_F(SaveFromThePage, SaveAsTakesTheOpenDocumentsFormatWithoutAnyConflictTest) {
  std::string original = dir.write("orig.md", std::string(kBom) + "a\r\nb\r\n");
  DocumentPtr doc = open(original);
  // The original changed on disk and the page's revision is stale: neither
  // matters for another file.
  dir.write("orig.md", "theirs\n");
  shell.answerSave(std::optional<std::string>(dir / "copy"));
  auto saved = reader.Save(nullptr, "a\nb\nc\n", doc->revision - 1, true);
  ASSERT_TRUE(saved && *saved) << (saved ? "cancelled" : saved.error().text());
  // The format comes from the document in memory. On the disk orig.md has neither mark nor CRLF by
  // now, yet the copy gets both.
  EXPECT_EQ(readFile(dir / "copy.md"), std::string(kBom) + "a\r\nb\r\nc\r\n");
  EXPECT_EQ(readFile(original), "theirs\n");
  EXPECT_EQ((*saved)->path, dir / "copy.md");
  EXPECT_EQ(reader.Current()->name, "copy.md");
  EXPECT_FALSE((*saved)->replaceDraft);
}

TEST_F(SaveFromThePage, AStaleRevisionIsRefusedAndTheOtherProgramsTextKept) {
  std::string path = dir.write("doc.md", "mine\n");
  DocumentPtr doc = open(path);
  dir.write("doc.md", "theirs\n");
  // The reload has to be finished before the save. Otherwise the Reader could still hold the old
  // revision, and the comparison with the disk would refuse the save with a different message.
  lastWatcher().push();
  ASSERT_TRUE(lastWatcher().waitIdle());
  ASSERT_EQ(reader.Current()->markdown, "theirs\n");

  // `doc` is still the document from before the reload, so its revision is behind the one the
  // Reader now holds.
  auto saved = reader.Save(nullptr, "mine, edited\n", doc->revision, false);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().text(), kStaleRevision);
  EXPECT_EQ(readFile(path), "theirs\n");
  EXPECT_EQ(published().size(), 2u);
}

TEST_F(SaveFromThePage, AChangeNotYetNoticedOrADeletionIsRefusedAndNothingChanges) {
  const struct {
    const char* name;
    std::function<void(const std::string& path)> change;
    bool deleted;
  } cases[] = {
      {"changed", [this](const std::string&) { dir.write("doc.md", "theirs\n"); }, false},
      {"deleted", [](const std::string& path) { std::filesystem::remove(path); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.write("doc.md", "mine\n");
    DocumentPtr doc = open(path);
    reader.SetDirty(true);
    // The rows share one Reader and its list of publications, so the count is compared with the
    // one taken here and not with a fixed number.
    const size_t publishedBefore = published().size();
    // The watcher is not pushed, so the Reader's revision still matches the page's and the refusal
    // has to come from the comparison with the disk.
    c.change(path);

    auto saved = reader.Save(nullptr, "mine, edited\n", doc->revision, false);
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().is(errChangedOnDisk));
    if (c.deleted) {
      EXPECT_TRUE(saved.error().text().starts_with(std::string(kChangedOnDisk) + "：无法找到文件："));
      EXPECT_FALSE(std::filesystem::exists(path));
    } else {
      EXPECT_EQ(saved.error().text(), kChangedOnDisk);
      EXPECT_EQ(readFile(path), "theirs\n");
    }
    // The Reader is as it was: same document, same key, edits still unsaved.
    EXPECT_EQ(reader.Current(), doc);
    EXPECT_EQ(published().size(), publishedBefore);
    EXPECT_TRUE(shell.window()->edited());
    EXPECT_TRUE(leftovers(dir).empty());
    // The next row opens a document again, and with edits still marked as unsaved the user would
    // first be asked about them.
    reader.SetDirty(false);
  }
  // After the deletion a save-as elsewhere still works.
  shell.answerSave(std::optional<std::string>(dir / "rescued.md"));
  auto rescued = reader.Save(nullptr, "mine, edited\n", 0, true);
  ASSERT_TRUE(rescued && *rescued);
  EXPECT_EQ(readFile(dir / "rescued.md"), "mine, edited\n");
}

TEST_F(SaveFromThePage, ADocumentSwitchedOrAWindowClosedDuringTheDialogCancelsTheSave) {
  // Each row changes the Reader while the dialog is showing, so a test made only before the dialog
  // would miss it. The rows share one Reader, which is why the one that closes it has to stay
  // last.
  const struct {
    const char* name;
    std::function<void()> meanwhile;
  } cases[] = {
      {"another document opened", [this] { open(dir.write("other.md", "other")); }},
      {"a new document started", [this] { ASSERT_EQ(reader.Reset(), true); }},
      {"the window closed", [this] { reader.close(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DocumentPtr doc = open(dir.write("first.md", "first"));
    shell.whileSaveDialogOpen(c.meanwhile);
    shell.answerSave(std::optional<std::string>(dir / "chosen.md"));
    auto saved = reader.Save(nullptr, "edited", doc->revision, true);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().text(), kSwitched);
    // The chosen path must not even be created, and the document that was open when the save began
    // keeps its text as well.
    EXPECT_FALSE(std::filesystem::exists(dir / "chosen.md"));
    EXPECT_EQ(readFile(dir / "first.md"), "first");
  }
}

TEST_F(SaveFromThePage, ThePageCallTakesTextRevisionAndSaveAs) {
  std::string path = dir.write("call.md", "before\n");
  DocumentPtr doc = open(path);
  // The arguments are matched by position: the text, the revision the page last saw, and whether
  // this is a save-as.
  auto result = shell.call("Reader.Save", {"after\n", doc->revision, false});
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ((*result)["markdown"], "after\n");
  EXPECT_EQ((*result)["replaceDraft"], false);
  EXPECT_EQ(readFile(path), "after\n");
  // The first call loaded the file again and raised the revision, so the same number is now out of
  // date. The disk still holds what the Reader loaded, which leaves the revision as the only
  // reason to refuse.
  auto stale = shell.call("Reader.Save", {"again\n", doc->revision, false});
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().text(), kStaleRevision);
}

}  // namespace
}  // namespace ombrel
