// The Reader's document lifecycle against the scripted shell: the discard
// question, loading, watching, refreshing, reloading, resetting, links, and
// the routing of drops, navigations and open requests.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "contract/page_calls.h"
#include "reader/reader.h"
#include "shell/fake/fake_shell.h"
#include "support/reader_fixture.h"
#include "support/scratch.h"

namespace ombrel {
namespace {

using shell::FakeShell;
using testing::Scratch;

// Scripted answers are indexes into the question's button list, {"取消", "放弃更改"}, so 0 keeps the
// edits and 1 drops them.
constexpr int kCancel = 0;
constexpr int kDiscard = 1;

// Tests follow one pattern: write a file into the scratch folder, open it through the Reader,
// drive the fake shell by a scripted answer, a watcher push or a drop, and then compare the
// published records with the Reader's current one. Work may run in tasks, so a test waits for an
// idle watcher, an event count or the joined tasks before it looks at the outcome. Answers have to
// be queued before the call that asks.
class ReaderLifecycle : public testing::ReaderFixture {};

TEST_F(ReaderLifecycle, LoadPublishesTheDocumentWithItsTitleTokenAndWatch) {
  std::string path = dir.write("notes.md", "# Hello\r\n");
  DocumentPtr doc = open(path);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->revision, 1);
  // Line ends are normalised on loading: the file holds "\r\n", the record a lone "\n".
  EXPECT_EQ(doc->markdown, "# Hello\n");
  EXPECT_TRUE(doc->watching);
  EXPECT_TRUE(doc->replaceDraft);
  EXPECT_EQ(doc->resourceRoot, dir.path());
  EXPECT_EQ(doc->recoveryKey.size(), 26u);
  EXPECT_EQ(doc->assetBase, "localasset://localhost/" + doc->recoveryKey + "/");
  EXPECT_EQ(shell.window()->title(), "notes.md — 澄页");
  ASSERT_EQ(published().size(), 1u);
  EXPECT_EQ(published()[0].payload["revision"], 1);
  // The number of fields is pinned, so a field added to or dropped from the published record has
  // to be changed here too.
  EXPECT_EQ(published()[0].payload.size(), 11u);
  EXPECT_EQ(shell.recentPaths(), std::vector<std::string>{path});
  EXPECT_EQ(lastWatcher().path(), path);
  EXPECT_EQ(reader.Current(), doc);
}

TEST_F(ReaderLifecycle, DiscardQuestionKeepsOrDropsUnsavedEdits) {
  std::string first = dir.write("a.md", "a");
  std::string second = dir.write("b.md", "b");
  open(first);
  reader.SetDirty(true);
  EXPECT_TRUE(shell.window()->edited());

  const struct {
    const char* name;
    // An index is a pressed button, an empty optional a dialog closed without one, and an error a
    // dialog that could not be shown. Just the discard index may lose the edits.
    Result<std::optional<int>> answer;
    bool loads;
  } cases[] = {
      {"cancel", std::optional<int>(kCancel), false},
      {"closed dialog", std::optional<int>(), false},
      {"dialog error", fail("no display"), false},
      {"discard", std::optional<int>(kDiscard), true},
  };
  // The order of the cases matters: discarding loads b.md and clears the edits, so after it no
  // question would be asked. It has to come last.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shell.answerMessage(c.answer);
    auto opened = reader.openPath(second);
    // Keeping the edits is no error. The call succeeds with a null document, even when the dialog
    // itself failed.
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(*opened != nullptr, c.loads);
    EXPECT_EQ(reader.Current()->name, c.loads ? "b.md" : "a.md");
  }
  auto asked = shell.messages();
  // One question for each of the four attempts: a refused attempt leaves the edits marked, so the
  // next one asks again.
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked[0].type, shell::MessageType::Warning);
  EXPECT_EQ(asked[0].title, "有尚未保存的更改");
  EXPECT_EQ(asked[0].message, "要放弃当前修改吗？");
  EXPECT_EQ(asked[0].detail, "选择取消可返回编辑器保存。");
  EXPECT_EQ(asked[0].buttons, (std::vector<std::string>{"取消", "放弃更改"}));
  EXPECT_EQ(asked[0].defaultButton, 0);
  EXPECT_EQ(asked[0].cancelButton, 0);
  // The load cleared the edits: the next open asks nothing.
  open(first);
  EXPECT_EQ(shell.messages().size(), 4u);
}

TEST_F(ReaderLifecycle, OpeningTheSameFileAgainGivesANewRevisionTokenAndKey) {
  std::string path = dir.write("same.md", "text");
  DocumentPtr first = open(path);
  DocumentPtr second = open(path);
  // Opening again starts a new editing context even for an unchanged file, unlike Reload, which
  // keeps the recovery key.
  EXPECT_GT(second->revision, first->revision);
  EXPECT_NE(second->recoveryKey, first->recoveryKey);
  EXPECT_NE(second->assetBase, first->assetBase);
  // The first load's watch ends with its generation.
  EXPECT_TRUE(shell.watcher(0)->waitIdle());
  EXPECT_TRUE(shell.watcher(0)->closed());
}

TEST_F(ReaderLifecycle, TouchPublishesNothingAndAOneByteChangePublishesWithoutReplacingDrafts) {
  std::string path = dir.write("w.md", "abc");
  open(path);
  // Both file times are set to a fixed value that differs from the one the write just gave, while
  // the text stays "abc". A notice alone, or a new time, must not count as a change.
  struct utimbuf later {
    1000000000, 1000000000
  };
  ASSERT_EQ(::utime(path.c_str(), &later), 0);
  lastWatcher().push();
  ASSERT_TRUE(lastWatcher().waitIdle());
  // The single event is the one from opening the file.
  EXPECT_EQ(published().size(), 1u);

  // The new text has the same length, so comparing sizes would miss it; the content has to be
  // compared.
  dir.write("w.md", "abd");
  lastWatcher().push();
  ASSERT_TRUE(lastWatcher().waitIdle());
  ASSERT_EQ(published().size(), 2u);
  auto doc = published()[1].payload;
  EXPECT_EQ(doc["markdown"], "abd");
  EXPECT_EQ(doc["revision"], 2);
  // A change on disk must not push aside what is being edited, so the record leaves the draft
  // alone and keeps its key, while the revision still rises from 1 to 2.
  EXPECT_EQ(doc["replaceDraft"], false);
  EXPECT_EQ(doc["recoveryKey"], published()[0].payload["recoveryKey"]);
}

TEST_F(ReaderLifecycle, UnreadableFileKeepsThePreviousTextWithAWarningAndRecovers) {
  std::string path = dir.write("gone.md", "before");
  open(path);
  // The push after the removal makes the Reader try a file that is no longer there.
  std::filesystem::remove(path);
  lastWatcher().push();
  ASSERT_TRUE(lastWatcher().waitIdle());
  ASSERT_EQ(published().size(), 2u);
  auto warned = published()[1].payload;
  EXPECT_EQ(warned["markdown"], "before");
  EXPECT_EQ(warned["replaceDraft"], false);
  // Compared by its start, since the system's own reason follows the fixed text.
  EXPECT_TRUE(warned["error"].get<std::string>().starts_with("文件暂时无法读取，已保留上次预览：无法找到文件："));

  dir.write("gone.md", "after");
  lastWatcher().push();
  ASSERT_TRUE(lastWatcher().waitIdle());
  ASSERT_EQ(published().size(), 3u);
  EXPECT_EQ(published()[2].payload["markdown"], "after");
  // The first good reading clears the warning; otherwise it would stay beside text that is current
  // again.
  EXPECT_EQ(published()[2].payload["error"], "");
}

TEST_F(ReaderLifecycle, AWatchThatEndsPublishesTheStopNotice) {
  open(dir.write("end.md", "x"));
  lastWatcher().end();
  // The load is the first event and the stop notice the second.
  ASSERT_TRUE(shell.waitForEvents(events::kDocumentChanged, 2));
  auto stopped = published()[1].payload;
  EXPECT_EQ(stopped["watching"], false);
  EXPECT_EQ(stopped["replaceDraft"], false);
  EXPECT_EQ(stopped["error"], "文件监听已停止，请重新打开文件");
  EXPECT_EQ(stopped["revision"], 2);
  // Seeing the event does not prove that the watch task is over, so the tasks are joined before
  // the watcher is checked for being closed.
  shell.joinTasks();
  EXPECT_TRUE(lastWatcher().closed());
  // Unwatched now, a later reading keeps carrying the notice.
  EXPECT_FALSE(reader.Current()->watching);
}

TEST_F(ReaderLifecycle, AWatchThatCannotStartLeavesTheDocumentReadable) {
  // The failure is set before the file is opened, because loading is what starts the watch. The
  // load still succeeds, with the reason in the record's error and no watcher created.
  shell.failWatch(Error::message("no inotify"));
  DocumentPtr doc = open(dir.write("nw.md", "x"));
  EXPECT_FALSE(doc->watching);
  EXPECT_EQ(doc->error, "自动刷新暂不可用，可手动刷新：no inotify");
  EXPECT_EQ(shell.watcherCount(), 0u);
}

TEST_F(ReaderLifecycle, AStaleWatchTaskEndsWithoutPublishing) {
  std::string a = dir.write("a.md", "a");
  open(a);
  // Held on to here because the next open puts another watcher in its place as the latest one.
  auto oldWatcher = shell.watcher(0);
  open(dir.write("b.md", "b"));
  shell.watcher(1)->waitIdle();
  dir.write("a.md", "changed");
  // The push reaches a watcher whose document is no longer current. The task must notice that and
  // close; publishing a.md now would put it over b.md. The two events counted below are the two
  // loads.
  oldWatcher->push();
  ASSERT_TRUE(oldWatcher->waitIdle());
  EXPECT_TRUE(oldWatcher->closed());
  EXPECT_EQ(published().size(), 2u);
  EXPECT_EQ(reader.Current()->name, "b.md");
}

TEST_F(ReaderLifecycle, ReloadPublishesAgainAndClearsEdits) {
  std::string path = dir.write("r.md", "same");
  DocumentPtr first = open(path);
  reader.SetDirty(true);
  // One answer is queued for the whole test. The second reload finds no unsaved edits and so needs
  // none.
  shell.answerMessage(std::optional<int>(kDiscard));
  auto reloaded = reader.Reload();
  ASSERT_TRUE(reloaded && *reloaded);
  // The text is unchanged, yet a reload gives a new revision and asks for the draft to be
  // replaced, which is what drops the edits in the page. The key stays, as the document is the
  // same.
  EXPECT_EQ((*reloaded)->revision, first->revision + 1);
  EXPECT_TRUE((*reloaded)->replaceDraft);
  EXPECT_EQ((*reloaded)->recoveryKey, first->recoveryKey);
  // A reload that finds a change publishes twice: the refresh, then the reload.
  dir.write("r.md", "other");
  reloaded = reader.Reload();
  ASSERT_TRUE(reloaded && *reloaded);
  // The four events are the load, the first reload, the refresh that found "other", and the second
  // reload.
  ASSERT_EQ(published().size(), 4u);
  EXPECT_EQ(published()[2].payload["replaceDraft"], false);
  EXPECT_EQ(published()[3].payload["replaceDraft"], true);
  EXPECT_EQ(published()[3].payload["markdown"], "other");
  // No further question: the reload cleared the edits.
  EXPECT_EQ(shell.messages().size(), 1u);
}

TEST_F(ReaderLifecycle, ReloadOfAnUnreadableFileFailsAfterPublishingTheWarning) {
  std::string path = dir.write("r.md", "kept");
  open(path);
  std::filesystem::remove(path);
  auto reloaded = reader.Reload();
  // The caller gets the error while the page gets a record with the old text and the warning, so
  // the preview is kept.
  ASSERT_FALSE(reloaded);
  EXPECT_TRUE(reloaded.error().text().starts_with("文件暂时无法读取，已保留上次预览："));
  ASSERT_EQ(published().size(), 2u);
  EXPECT_EQ(published()[1].payload["markdown"], "kept");
}

TEST_F(ReaderLifecycle, ReloadAndResetWithoutADocument) {
  auto reloaded = reader.Reload();
  ASSERT_TRUE(reloaded);
  // With nothing open there is nothing to reload: the result is a success holding null. Reset
  // likewise reports true, since no edits stand in its way.
  EXPECT_EQ(*reloaded, nullptr);
  auto reset = reader.Reset();
  ASSERT_TRUE(reset);
  EXPECT_TRUE(*reset);
}

TEST_F(ReaderLifecycle, ResetForgetsTheDocumentAndStopsTheWatch) {
  open(dir.write("x.md", "x"));
  reader.SetDirty(true);
  shell.answerMessage(std::optional<int>(kCancel));
  // False means that the question was answered with cancel; the document stays open.
  ASSERT_EQ(reader.Reset(), false);
  EXPECT_TRUE(reader.Current());

  shell.answerMessage(std::optional<int>(kDiscard));
  // Taken before the reset, to show that text typed afterwards would not share a draft with the
  // old document.
  std::string keyBefore = reader.RecoveryKey();
  ASSERT_EQ(reader.Reset(), true);
  EXPECT_EQ(reader.Current(), nullptr);
  // The new editing context after a reset has a key of its own.
  auto key = shell.call("Reader.RecoveryKey");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->get<std::string>().size(), 26u);
  EXPECT_NE(*key, keyBefore);
  EXPECT_EQ(shell.window()->title(), "澄页 · Ombrel");
  // The count is still that of the load: a reset sends no document event, and the page learns of
  // it from the call's result.
  EXPECT_EQ(published().size(), 1u);
  ASSERT_TRUE(lastWatcher().waitIdle());
  EXPECT_TRUE(lastWatcher().closed());
  auto current = shell.call("Reader.Current");
  ASSERT_TRUE(current);
  EXPECT_TRUE(current->is_null());
}

TEST_F(ReaderLifecycle, LoadsAreRefusedOnceClosed) {
  std::string path = dir.write("late.md", "x");
  reader.close();
  // Closing a second time must do no harm.
  reader.close();
  auto opened = reader.openPath(path);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().text(), "窗口已关闭");
  // An open request that arrives now ends in the notice.
  reader.openFileRequest(path);
  // The request reports through a notice and not a return value, so its task has to end before the
  // events are read.
  shell.joinTasks();
  auto notices = shell.events(events::kNotice);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].payload, "窗口已关闭");
}

TEST_F(ReaderLifecycle, FailedLoadsChangeNothingAndReportTheirMessage) {
  open(dir.write("ok.md", "x"));
  dir.mkdir("folder.md");
  // note.txt is never written, yet it gets the message about the extension, so the name is judged
  // before the file is read. The big file is one byte over the limit, and the byte 0xff cannot
  // occur in UTF-8.
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {dir / "folder.md", "请选择普通 Markdown 文件"},
      {dir / "note.txt", "请选择 Markdown 文件（.md、.markdown、.mdown 或 .mkd）"},
      {dir.write("big.md", std::string(kMaxDocumentBytes + 1, 'a')), "文件超过 8 MB，请打开较小的文档"},
      {dir.write("bad.md", "\xff"), "文件不是 UTF-8 编码，请先将文件转换为 UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto opened = reader.openPath(c.path);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().text(), c.message);
  }
  auto missing = reader.openPath(dir / "missing.md");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().text().starts_with("无法找到文件："));
  // A load that fails leaves the former document in place, with no further event and no second
  // watcher.
  EXPECT_EQ(reader.Current()->name, "ok.md");
  EXPECT_EQ(published().size(), 1u);
  EXPECT_EQ(shell.watcherCount(), 1u);
}

TEST_F(ReaderLifecycle, OpenByDialog) {
  // An empty selection stands for a cancelled dialog, which reaches the page as null and not as an
  // error.
  shell.answerOpen(std::vector<std::string>{});
  auto cancelled = shell.call("Reader.Open");
  ASSERT_TRUE(cancelled);
  EXPECT_TRUE(cancelled->is_null());
  auto dialog = shell.opens().at(0);
  EXPECT_EQ(dialog.title, "打开 Markdown");
  EXPECT_EQ(dialog.buttonLabel, "打开");
  EXPECT_FALSE(dialog.multiple);
  ASSERT_EQ(dialog.filters.size(), 1u);
  EXPECT_EQ(dialog.filters[0].name, "Markdown");
  EXPECT_EQ(dialog.filters[0].extensions, (std::vector<std::string>{"md", "markdown", "mdown", "mkd"}));

  shell.answerOpen(std::vector<std::string>{dir.write("picked.md", "p")});
  auto opened = shell.call("Reader.Open");
  ASSERT_TRUE(opened);
  EXPECT_EQ((*opened)["name"], "picked.md");

  // The shell's error text is passed on unchanged.
  shell.answerOpen(fail("portal gone"));
  auto failed = shell.call("Reader.Open");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "portal gone");
}

TEST_F(ReaderLifecycle, RelativeLinksOpenSiblingsOnly) {
  auto none = reader.OpenRelative("b.md");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text(), "请先打开文件");

  open(dir.write("a.md", "[b](b.md)"));
  dir.write("b.md", "B");
  // The fragment is cut off before the file is looked up, so "b.md#part" opens b.md.
  auto opened = shell.call("Reader.OpenRelative", {"b.md#part"});
  ASSERT_TRUE(opened);
  EXPECT_EQ((*opened)["name"], "b.md");
  auto refused = reader.OpenRelative("../b.md");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "仅支持打开当前文档目录内的 Markdown 链接");
}

TEST_F(ReaderLifecycle, ALinkSwappedWhileLinksAreOpenedNeverLeadsOutside) {
  Scratch outside;
  const std::string secret = outside.write("secret.md", "SECRET");
  open(dir.write("a.md", "[x](swapped.md)"));
  const std::string inside = dir.write("inside.md", "INSIDE");
  const std::string link = dir / "swapped.md";
  const std::string spare = dir / "swapped.next";
  // Points the link at `target` in one step, as an attacker with write
  // access to the folder could.
  auto pointAt = [&](const std::string& target) {
    ::unlink(spare.c_str());
    // Building the link under the spare name and renaming it over the real one keeps the link from
    // being missing in between, since rename replaces its target in one step.
    return ::symlink(target.c_str(), spare.c_str()) == 0 && ::rename(spare.c_str(), link.c_str()) == 0;
  };
  ASSERT_TRUE(pointAt("inside.md"));
  // The spare now leads outside and the link inside, so that every exchange swaps the two targets.
  ASSERT_EQ(::symlink(secret.c_str(), spare.c_str()), 0);

  // Exchanging the link with a spare one flips where it leads in a single
  // step, as fast as the system allows.
  std::atomic<bool> stop = false;
  // RENAME_EXCHANGE trades two existing names, so both exist at any moment and the opening code
  // meets one target or the other.
  std::thread swapper([&] {
    while (!stop) ::renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, spare.c_str(), RENAME_EXCHANGE);
  });
  // The outcome of a round depends on timing. Refusal is fine, but a success must hold the inside
  // text and the path of the real file, not that of the link.
  for (int i = 0; i < 1000; ++i) {
    auto result = reader.OpenRelative("swapped.md");
    if (!result) continue;  // refused while the link led outside
    ASSERT_TRUE(*result);
    EXPECT_EQ((*result)->markdown, "INSIDE");
    EXPECT_EQ((*result)->path, inside);
  }
  // The thread must be joined before the links are pointed anew, as it works on the same two
  // names.
  stop = true;
  swapper.join();
  // The returned records alone would not show a text that was published and then refused, so the
  // events are searched too.
  for (const auto& event : published()) EXPECT_NE(event.payload["markdown"], "SECRET");

  // Either way round, once the link holds still.
  ASSERT_TRUE(pointAt(secret));
  auto refused = reader.OpenRelative("swapped.md");
  ASSERT_FALSE(refused);
  // Compared by system code, as the refusal comes with EXDEV.
  EXPECT_EQ(refused.error().systemCode(), EXDEV);
  ASSERT_TRUE(pointAt("inside.md"));
  auto opened = reader.OpenRelative("swapped.md");
  ASSERT_TRUE(opened) << opened.error().text();
  EXPECT_EQ((*opened)->path, inside);
  EXPECT_EQ(reader.Current()->markdown, "INSIDE");
}

TEST_F(ReaderLifecycle, ALinkMustLeadToAMarkdownFile) {
  open(dir.write("a.md", "[x](notes.md)"));
  dir.write("secret.txt", "not a document");
  // The link's own name ends in .md and its target lies in the same folder, so the refusal rests
  // on the target's name. The relative target is resolved from the folder of the link.
  std::filesystem::create_symlink("secret.txt", dir / "notes.md");
  auto refused = reader.OpenRelative("notes.md");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "链接必须指向普通 Markdown 文件");
  EXPECT_EQ(reader.Current()->name, "a.md");
  EXPECT_EQ(published().size(), 1u);
}

TEST(ExternalLinks, OnlyWebAndMailAddressesLeave) {
  // Only the names of mail fields matter, not their values: "body=Attachment%3A%20none" passes.
  // Names are judged after repeated decoding: "%2561ttachment" becomes "%61ttachment" in one round
  // and "attachment" in the next. Text that stays escaped after a few rounds is refused.
  const struct {
    const char* url;
    const char* error;  // null: handed to the default handler
  } cases[] = {
      {"https://example.com/a?b#c", nullptr},
      {"HTTP://Example.com", nullptr},
      {"mailto:someone@example.com", nullptr},
      {"mailto:someone@example.com?subject=attach&body=Attachment%3A%20none", nullptr},
      // Mail clients that honour these attach the local file named.
      {"mailto:someone@example.com?attach=/etc/passwd", "不支持此链接类型"},
      {"mailto:someone@example.com?subject=Hi&Attachment=%2Fhome%2Fu%2F.ssh%2Fid_rsa", "不支持此链接类型"},
      {"MAILTO:someone@example.com?ATTACH=x", "不支持此链接类型"},
      {"mailto:someone@example.com?%61ttach=x", "不支持此链接类型"},
      {"mailto:someone@example.com?%2561ttachment=x", "不支持此链接类型"},
      {"mailto:someone@example.com?body=x;attach=x", "不支持此链接类型"},
      {"mailto:someone@example.com%3Fattach%3Dx", "不支持此链接类型"},
      {"mailto:someone@example.com?%20attach%20=x", "不支持此链接类型"},
      // Escapes nested too deeply to read in a few rounds.
      {"mailto:someone@example.com?subject=%25252525252541", "不支持此链接类型"},
      {"http:", "链接地址不完整"},
      {"http:///path", "链接地址不完整"},
      {"https:example.com", "链接地址不完整"},
      {"file:///etc/passwd", "不支持此链接类型"},
      {"ombrel://localhost/other", "不支持此链接类型"},
      {"localasset://localhost/x.png", "不支持此链接类型"},
      {"javascript:alert(1)", "不支持此链接类型"},
      {"ftp://example.com", "不支持此链接类型"},
      {"example.com", "不支持此链接类型"},
      {"https://exa mple.com", "不支持此链接类型"},
      {"https://example.com/%zz", "不支持此链接类型"},
      {"", "不支持此链接类型"},
  };
  FakeShell shell;
  // No window is made ready here; handing an address to the system does not need one.
  Reader reader(shell);
  size_t handed = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto result = reader.OpenExternal(c.url);
    if (c.error) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().text(), c.error);
    } else {
      ASSERT_TRUE(result);
      ++handed;
      EXPECT_EQ(shell.openedURLs().back(), c.url);
    }
  }
  // Equal counts show that no refused address reached the shell.
  EXPECT_EQ(shell.openedURLs().size(), handed);
  shell.failOpenURL(Error::message("no handler"));
  auto failed = reader.OpenExternal("https://example.com");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "no handler");
}

TEST_F(ReaderLifecycle, DropsOpenTheFirstPathOnly) {
  std::string a = dir.write("one.md", "1");
  std::string b = dir.write("two.md", "2");
  // Two files are dropped, but one document event is expected, for the first path.
  shell.window()->drop({a, b});
  ASSERT_TRUE(shell.waitForEvents(events::kDocumentChanged, 1));
  EXPECT_EQ(published()[0].payload["name"], "one.md");
  // An empty drop is ignored without a word. The single notice counted below belongs to three.txt.
  shell.window()->drop({});
  shell.window()->drop({dir / "three.txt"});
  ASSERT_TRUE(shell.waitForEvents(events::kNotice, 1));
  ASSERT_EQ(published().size(), 1u);
  auto notices = shell.events(events::kNotice);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].payload, "请选择 Markdown 文件（.md、.markdown、.mdown 或 .mkd）");
}

TEST_F(ReaderLifecycle, NavigationStaysOnPageFragmentsOnly) {
  // A fragment on the page's own address may proceed, in either form of that address. Other
  // targets return false, which stops the window from leaving the page, and go the way of external
  // links.
  EXPECT_TRUE(shell.window()->navigate("ombrel://localhost/#section"));
  EXPECT_TRUE(shell.window()->navigate("http://ombrel.localhost/#section"));
  EXPECT_FALSE(shell.window()->navigate("https://example.com/"));
  EXPECT_FALSE(shell.window()->navigate("ombrel://localhost/other.html"));
  // The external opening may still be running when navigate returns, so the tasks are joined
  // before the results are compared.
  shell.joinTasks();
  EXPECT_EQ(shell.openedURLs(), std::vector<std::string>{"https://example.com/"});
  auto notices = shell.events(events::kNotice);
  ASSERT_EQ(notices.size(), 1u);
  // The notice is for other.html: it is no fragment of the page, and its scheme is refused as an
  // external link.
  EXPECT_EQ(notices[0].payload, "不支持此链接类型");
  EXPECT_FALSE(shell.window()->pageTitleChanged("Something else"));
}

TEST(ReaderStart, OpenRequestsWaitForTheWindowAndShowIt) {
  Scratch dir;
  std::string path = dir.write("first.md", "x");
  FakeShell shell;
  Reader reader(shell);
  shell.onOpenFile([&](const std::string& p) { reader.openFileRequest(p); });
  // The path arrives before the window exists. The Reader has to hold it until ready, and so has
  // no current document yet.
  shell.requestOpenFile(path);
  EXPECT_EQ(reader.Current(), nullptr);
  reader.ready();
  ASSERT_TRUE(shell.waitForEvents(events::kDocumentChanged, 1));
  ASSERT_TRUE(reader.Current());
  EXPECT_EQ(reader.Current()->path, path);
  auto calls = shell.window()->calls();
  ASSERT_FALSE(calls.empty());
  // Showing the window comes before any other call on it, so a document opened at the start does
  // not leave it hidden.
  EXPECT_EQ(calls.front(), "show");
  EXPECT_EQ(shell.window()->options().width, 1000);
  EXPECT_EQ(shell.window()->options().minHeight, 420);
  reader.close();
  shell.joinTasks();
}

TEST(ReaderStart, AnOpenRequestThatCannotOpenSaysWhyOnceTheWindowExists) {
  Scratch dir;
  Scratch data;
  // The preferences are written and the data folder is set before the Reader is built, so that
  // they are in place from the start.
  data.write("preferences.json", R"({"background":false})");
  FakeShell shell;
  shell.setDataFolder(data.path());
  Reader reader(shell);
  shell.onOpenFile([&](const std::string& p) { reader.openFileRequest(p); });
  shell.requestOpenFile(dir / "missing.md");
  reader.ready();
  shell.joinTasks();
  // The failure happens before there is a page to tell, so the notice must be kept until the
  // window exists and then sent once.
  auto notices = shell.events(events::kNotice);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].payload, "无法找到文件：No such file or directory");
  EXPECT_EQ(shell.window()->calls().front(), "show");
  EXPECT_EQ(reader.Current(), nullptr);
  reader.close();
}

TEST_F(ReaderLifecycle, OpenRequestsThatCannotOpenSayWhyAndAskNothing) {
  open(dir.write("open.md", "x"));
  // A second launch hands a path to the window while edits are unsaved.
  reader.SetDirty(true);
  dir.mkdir("folder.md");
  // The last file ends in the byte 0xe9, which in UTF-8 opens a longer sequence that never
  // follows.
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {dir / "missing.md", "无法找到文件：No such file or directory"},
      {dir / "folder.md", "请选择普通 Markdown 文件"},
      {dir.write("notes.txt", "t"), "请选择 Markdown 文件（.md、.markdown、.mdown 或 .mkd）"},
      {dir.write("latin1.md", "caf\xe9"), "文件不是 UTF-8 编码，请先将文件转换为 UTF-8"},
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    reader.openFileRequest(c.path);
    // Waiting for one notice more than so far ties the wait to this case. Comparing the whole list
    // then catches a repeated or misplaced notice from an earlier one.
    ASSERT_TRUE(shell.waitForEvents(events::kNotice, expected.size() + 1));
    expected.push_back(c.message);
    EXPECT_EQ(notices(), expected);
  }
  // The file is checked before the discard question is asked, so nobody is made to give up edits
  // for a file that cannot be opened.
  EXPECT_TRUE(shell.messages().empty());
  EXPECT_EQ(reader.Current()->name, "open.md");
  EXPECT_TRUE(shell.window()->edited());
  EXPECT_EQ(published().size(), 1u);
}

TEST(ReaderStart, WindowOptionsAndPageCalls) {
  FakeShell shell;
  Reader reader(shell);
  // Binding comes before ready, so the calls exist by the time the window loads its page.
  reader.bindPageCalls();
  reader.ready();
  const auto& options = shell.window()->options();
  EXPECT_EQ(options.title, "澄页 · Ombrel");
  EXPECT_EQ(options.page, "/");
  EXPECT_EQ(options.height, 760);
  EXPECT_EQ(options.minWidth, 540);
  EXPECT_EQ(options.backgroundLight, "#f8f7f4");
  EXPECT_EQ(options.backgroundDark, "#191c1a");
  for (const char* name : {"Reader.Current", "Reader.Open", "Reader.Reload", "Reader.Reset", "Reader.SetDirty",
                           "Reader.OpenRelative", "Reader.OpenExternal"})
    EXPECT_TRUE(shell.bound(name)) << name;
  // Text is passed where a boolean belongs. The message counts arguments from 1 and names the
  // parameter, and the valid call after it shows that the binding still works.
  auto bad = shell.call("Reader.SetDirty", {"yes"});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text(), "调用参数无效：Reader.SetDirty 的第 1 个参数 dirty 应为布尔值，收到文本");
  ASSERT_TRUE(shell.call("Reader.SetDirty", {true}));
  EXPECT_TRUE(shell.window()->edited());
  auto external = shell.call("Reader.OpenExternal", {"file:///x"});
  ASSERT_FALSE(external);
  EXPECT_EQ(external.error().text(), "不支持此链接类型");
  shell.joinTasks();
}

}  // namespace
}  // namespace ombrel
