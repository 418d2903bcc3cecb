// The command table, the accelerator notation and the application menu as
// the back end hands it to the shell.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "contract/page_calls.h"
#include "reader/reader.h"
#include "shell/accelerator.h"
#include "shell/fake/fake_shell.h"
#include "shortcuts/command_table.h"
#include "support/scratch.h"

namespace ombrel {
namespace {

using shell::FakeShell;
using shell::MenuItem;
using shortcuts::ShortcutCommand;

// Both sides are nested vectors, so one comparison covers the number of commands, their order and
// all four texts. Adding, moving or renaming a built-in command therefore means editing the
// matching row here.
TEST(CommandTable, BuiltInTableHoldsEveryShortcutInOrder) {
  const std::vector<std::vector<std::string>> expected = {
      {"open", "打开文档", "文件", "CmdOrCtrl+O"},
      {"new", "新建文档", "文件", "CmdOrCtrl+N"},
      {"save", "保存", "文件", "CmdOrCtrl+S"},
      {"save-as", "另存为", "文件", "CmdOrCtrl+Shift+S"},
      {"reload", "重新读取文件", "文件", "CmdOrCtrl+R"},
      {"print", "打印文档", "文件", "CmdOrCtrl+P"},
      {"find", "搜索文档", "阅读与编辑", "CmdOrCtrl+F"},
      {"find-next", "下一个搜索结果", "阅读与编辑", "CmdOrCtrl+G"},
      {"find-prev", "上一个搜索结果", "阅读与编辑", "CmdOrCtrl+Shift+G"},
      {"edit", "切换编辑与预览", "阅读与编辑", "CmdOrCtrl+E"},
      {"outline", "显示或隐藏目录", "阅读与编辑", "CmdOrCtrl+Shift+O"},
      {"focus", "专注阅读", "阅读与编辑", "CmdOrCtrl+Shift+F"},
      {"settings", "打开设置", "应用", "CmdOrCtrl+,"},
      {"quit", "退出 Ombrel", "应用", "CmdOrCtrl+Q"},
  };
  // Each command is flattened to id, label, group and key, the column order of the expected rows.
  // Swapping two columns here would fail every row.
  std::vector<std::vector<std::string>> actual;
  for (const ShortcutCommand& c : shortcuts::commands()) actual.push_back({c.id, c.label, c.group, c.key});
  EXPECT_EQ(actual, expected);
}

// Each row pairs a table with a fragment that must occur somewhere in the decoder's error, so the
// wording around the fragment may change. Positions in the messages count from one: in the row
// with two commands, where the second has no key, the error must say "command 2".
TEST(CommandTable, DecoderRefusesEveryBrokenTable) {
  const struct {
    const char* table;
    const char* reason;
  } cases[] = {
      {"", "not valid JSON"},
      {R"([{"id":"open","label":"a","group":"g","key":"CmdOrCtrl+O"})", "not valid JSON"},
      {R"({"id":"open"})", "not a JSON array"},
      {R"(["open"])", "command 1 is not an object"},
      {R"([{"label":"a","group":"g","key":"CmdOrCtrl+O"}])", "command 1 lacks \"id\""},
      {R"([{"id":"a","label":"a","group":"g","key":"CmdOrCtrl+O"},{"id":"b","label":"b","group":"g"}])",
       "command 2 lacks \"key\""},
      {R"([{"id":"a","label":7,"group":"g","key":"CmdOrCtrl+O"}])", "\"label\" is not a non-empty text"},
      {R"([{"id":"a","label":"a","group":"","key":"CmdOrCtrl+O"}])", "\"group\" is not a non-empty text"},
      {R"([{"id":"a","label":"a","group":"g","key":"CmdOrCtrl+O"},{"id":"a","label":"b","group":"g","key":"CmdOrCtrl+P"}])",
       "the id \"a\" is used twice"},
      {R"([{"id":"a","label":"a","group":"g","key":"Hyper+O"}])", "unknown modifier"},
  };
  // The assertion stops the test when a table is accepted by mistake, because the next line reads
  // an error that only a refused table has.
  for (const auto& c : cases) {
    auto decoded = shortcuts::decodeCommands(c.table);
    ASSERT_FALSE(decoded.has_value()) << c.table;
    EXPECT_NE(decoded.error().text().find(c.reason), std::string::npos) << c.table << " → " << decoded.error().text();
  }
  // An array with no commands is a valid table and decodes to an empty list, unlike the empty text
  // in the first case above, which is not JSON at all.
  auto empty = shortcuts::decodeCommands("[]");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

// CmdOrCtrl and Ctrl both set the control flag. The separator is also a plus sign, so that key is
// spelled "Plus", while a comma or a minus stands for itself. An accelerator may also have no
// modifier, as F11 shows.
TEST(Accelerator, ReadsModifiersAndOneKey) {
  const struct {
    const char* text;
    bool control, shift, alt;
    const char* key;
  } valid[] = {
      {"CmdOrCtrl+Shift+O", true, true, false, "O"}, {"CmdOrCtrl+,", true, false, false, ","},
      {"CmdOrCtrl+-", true, false, false, "-"},      {"CmdOrCtrl+Plus", true, false, false, "Plus"},
      {"Ctrl+Y", true, false, false, "Y"},           {"Alt+Shift+1", false, true, true, "1"},
      {"F11", false, false, false, "F11"},
  };
  for (const auto& c : valid) {
    auto parsed = shell::parseAccelerator(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed->control, c.control) << c.text;
    EXPECT_EQ(parsed->shift, c.shift) << c.text;
    EXPECT_EQ(parsed->alt, c.alt) << c.text;
    EXPECT_EQ(parsed->key, c.key) << c.text;
  }
  // These texts break one rule each: a key must follow the modifiers, no modifier may repeat, and
  // the key must be a known one. "Ctrl+CmdOrCtrl+O" counts as a repeat because both names mean
  // control. "O+CmdOrCtrl" has the key before its modifier, and F0 and F25 lie just outside the
  // function keys.
  for (const char* text : {"", "CmdOrCtrl+", "CmdOrCtrl", "Shift+Shift+O", "Ctrl+CmdOrCtrl+O", "CmdOrCtrl+OO", "Meta+O",
                           "CmdOrCtrl++", "F0", "F25", "CmdOrCtrl+ ", "O+CmdOrCtrl"})
    EXPECT_FALSE(shell::parseAccelerator(text).has_value()) << '"' << text << '"';
}

// Gives each test a reader that is bound to a fake shell and ready, so the menu can be read and
// clicked as the shell would do it. The tests look only at what the fake shell recorded: its menu,
// events, messages and window calls.
class ApplicationMenu : public ::testing::Test {
 protected:
  ApplicationMenu() : reader(shell) {
    // The reader is already constructed here, but the data folder is in place before the two calls
    // that start it, so they work on the scratch folder.
    shell.setDataFolder(dir.path());
    reader.bindPageCalls();
    reader.ready();
  }
  ~ApplicationMenu() override {
    // The reader closes first and the shell's tasks are joined after it. Both happen in the
    // destructor body, while the reader, the shell and the scratch folder still exist for a task
    // that is finishing.
    reader.close();
    shell.joinTasks();
  }

  // The item at the path of labels, such as {"文件", "保存"}.
  MenuItem item(const std::vector<std::string>& path) {
    // The walk starts at the menu bar and descends one level per label. A full path is needed
    // because a label may occur twice: "Close Window" is in both "文件" and "Window".
    std::vector<MenuItem> level = shell.menu();
    for (size_t i = 0; i < path.size(); ++i) {
      auto found = std::find_if(level.begin(), level.end(), [&](const MenuItem& m) { return m.label == path[i]; });
      // A missing label is recorded as a failure without ending the test, and the caller gets a
      // default item. Callers that go on to use the click handler can assert on it first.
      if (found == level.end()) {
        ADD_FAILURE() << "no menu item " << path[i];
        return {};
      }
      // The item is returned by value, so it stays usable after the local copy of the menu is
      // gone.
      if (i + 1 == path.size()) return *found;
      // Copied out first: the submenu lives inside the vector being replaced.
      std::vector<MenuItem> submenu = found->submenu;
      level = std::move(submenu);
    }
    // Only an empty path gets here, since with any other the last label either returns its item or
    // fails above.
    return {};
  }
  // Collects the ids the page was sent, in sending order, so a test can check both which commands
  // arrived and that no others did.
  std::vector<std::string> sentCommands() {
    std::vector<std::string> ids;
    for (const auto& event : shell.events(events::kMenuCommand)) ids.push_back(event.payload.get<std::string>());
    return ids;
  }

  // Members are destroyed in reverse order: the reader goes before the shell it was constructed
  // with, and the scratch folder goes last. Keep this order when adding members.
  testing::Scratch dir;
  FakeShell shell;
  Reader reader;
};

// One line per item: its menu, label and accelerator; "—" for a separator.
void describe(const std::vector<MenuItem>& items, const std::string& menu, std::vector<std::string>& lines) {
  // Walks the menu depth first, so each menu's items follow its own line. A line names only the
  // direct parent: "保存" under "文件" becomes "文件 | 保存 [CmdOrCtrl+S]", and a top-level menu, called
  // with an empty parent, is its bare label.
  for (const MenuItem& item : items) {
    if (item.separator) {
      lines.push_back(menu + " | —");
      continue;
    }
    std::string line = menu.empty() ? item.label : menu + " | " + item.label;
    if (!item.accelerator.empty()) line += " [" + item.accelerator + "]";
    lines.push_back(line);
    describe(item.submenu, item.label, lines);
  }
}

TEST_F(ApplicationMenu, MenuBarHasEveryMenuItemSeparatorAndAccelerator) {
  std::vector<std::string> lines;
  describe(shell.menu(), "", lines);
  const std::vector<std::string> expected = {
      "文件",
      "文件 | 新建文档 [CmdOrCtrl+N]",
      "文件 | 打开 Markdown… [CmdOrCtrl+O]",
      "文件 | 最近文档…",
      "文件 | —",
      "文件 | 保存 [CmdOrCtrl+S]",
      "文件 | 另存为… [CmdOrCtrl+Shift+S]",
      "文件 | 重新读取文件 [CmdOrCtrl+R]",
      "文件 | 导出 PDF…",
      "文件 | 打印… [CmdOrCtrl+P]",
      "文件 | —",
      "文件 | Close Window [CmdOrCtrl+W]",
      "文件 | 退出 Ombrel [CmdOrCtrl+Q]",
      "Edit",
      "Edit | Undo [CmdOrCtrl+Z]",
      "Edit | Redo [Ctrl+Y]",
      "Edit | —",
      "Edit | Cut [CmdOrCtrl+X]",
      "Edit | Copy [CmdOrCtrl+C]",
      "Edit | Paste [CmdOrCtrl+V]",
      "Edit | Delete",
      "Edit | —",
      "Edit | Select All [CmdOrCtrl+A]",
      "阅读",
      "阅读 | 搜索文档… [CmdOrCtrl+F]",
      "阅读 | 下一个搜索结果 [CmdOrCtrl+G]",
      "阅读 | 上一个搜索结果 [CmdOrCtrl+Shift+G]",
      "阅读 | —",
      "阅读 | 显示或隐藏目录 [CmdOrCtrl+Shift+O]",
      "阅读 | 切换编辑与预览 [CmdOrCtrl+E]",
      "阅读 | 专注阅读 [CmdOrCtrl+Shift+F]",
      "阅读 | —",
      "阅读 | 设置… [CmdOrCtrl+,]",
      "视图",
      "视图 | Actual Size [CmdOrCtrl+0]",
      "视图 | Zoom In [CmdOrCtrl+Plus]",
      "视图 | Zoom Out [CmdOrCtrl+-]",
      "视图 | —",
      "视图 | Toggle Full Screen [F11]",
      "Window",
      "Window | Minimize [CmdOrCtrl+M]",
      "Window | Close Window [CmdOrCtrl+W]",
      "帮助",
      "帮助 | 快捷键说明…",
      "帮助 | 检查更新…",
      "帮助 | 恢复未保存草稿…",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(ApplicationMenu, EveryCommandItemSendsItsIdAndRoleItemsSendNothing) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> items = {
      {{"文件", "新建文档"}, "new"},
      {{"文件", "打开 Markdown…"}, "open"},
      {{"文件", "最近文档…"}, "recent"},
      {{"文件", "保存"}, "save"},
      {{"文件", "另存为…"}, "save-as"},
      {{"文件", "重新读取文件"}, "reload"},
      {{"文件", "导出 PDF…"}, "export-pdf"},
      {{"文件", "打印…"}, "print"},
      {{"阅读", "搜索文档…"}, "find"},
      {{"阅读", "下一个搜索结果"}, "find-next"},
      {{"阅读", "上一个搜索结果"}, "find-prev"},
      {{"阅读", "显示或隐藏目录"}, "outline"},
      {{"阅读", "切换编辑与预览"}, "edit"},
      {{"阅读", "专注阅读"}, "focus"},
      {{"阅读", "设置…"}, "settings"},
      {{"帮助", "快捷键说明…"}, "shortcuts"},
      {{"帮助", "恢复未保存草稿…"}, "recovery"},
  };
  // The expected ids grow with the clicks and are compared once after the loop, which shows that
  // each click sent exactly one event and that the order was kept.
  std::vector<std::string> expected;
  for (const auto& [path, id] : items) {
    MenuItem found = item(path);
    ASSERT_TRUE(found.click) << path.back();
    // A command item has a click handler and no role. The items checked below are the reverse:
    // they have a role and no handler, so they have no way to send an id.
    EXPECT_EQ(found.role, shell::MenuRole::none) << path.back();
    found.click();
    expected.push_back(id);
  }
  EXPECT_EQ(sentCommands(), expected);

  for (const auto& path :
       std::vector<std::vector<std::string>>{{"文件", "Close Window"}, {"Edit", "Paste"}, {"视图", "Zoom In"}}) {
    MenuItem role = item(path);
    EXPECT_NE(role.role, shell::MenuRole::none) << path.back();
    EXPECT_FALSE(role.click) << path.back();
  }
}

TEST_F(ApplicationMenu, CommandShowsAHiddenWindowBeforeThePageHearsOfIt) {
  // The window is both hidden and minimised, so the command has to undo both states and not just
  // one of them.
  shell.window()->hide();
  shell.window()->setMinimised(true);
  item({"文件", "保存"}).click();

  std::vector<std::string> calls = shell.window()->calls();
  // The search runs from the newest call backwards and stops at the latest "hide", so calls logged
  // while the reader started do not matter.
  auto hidden = std::find(calls.rbegin(), calls.rend(), "hide");
  ASSERT_NE(hidden, calls.rend());
  // The range holds the calls made after the hide, newest first. Read backwards, the expected list
  // means show, then restore, then focus.
  EXPECT_EQ(std::vector<std::string>(calls.rbegin(), hidden), (std::vector<std::string>{"focus", "restore", "show"}));
  auto sent = shell.events(events::kMenuCommand);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, "save");
  // The event carries the window's visibility, which ties the two halves together: the window was
  // already visible when the command went out.
  EXPECT_TRUE(sent[0].windowVisible);
}

TEST_F(ApplicationMenu, QuitAsksAboutUnsavedEditsAndNeverReachesThePage) {
  // Unsaved edits are what make quitting ask a question.
  reader.SetDirty(true);
  MenuItem quit = item({"文件", "退出 Ombrel"});
  ASSERT_TRUE(quit.click);

  // The answer is set before the click, so it is waiting when the question appears during pumpUi.
  shell.answerMessage(std::optional<int>(0));  // "取消"
  quit.click();
  // Posted: the menu closes before the question shows.
  EXPECT_TRUE(shell.messages().empty());
  shell.pumpUi();
  ASSERT_EQ(shell.messages().size(), 1u);
  EXPECT_EQ(shell.messages()[0].title, "有尚未保存的更改");
  EXPECT_FALSE(shell.window()->destroyed());
  EXPECT_TRUE(shell.window()->visible());
  EXPECT_TRUE(shell.window()->edited());

  shell.answerMessage(std::optional<int>(1));  // "放弃更改"
  quit.click();
  shell.pumpUi();
  // The message list keeps growing, so two entries mean the second quit asked again instead of
  // remembering the first answer.
  EXPECT_EQ(shell.messages().size(), 2u);
  EXPECT_TRUE(shell.window()->destroyed());
  EXPECT_TRUE(sentCommands().empty());
}

}  // namespace
}  // namespace ombrel
