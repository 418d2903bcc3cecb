#include "shortcuts/menu.h"

#include <map>
#include <string>
#include <vector>

#include "contract/page_calls.h"
#include "shortcuts/command_table.h"
#include "updates/updates.h"

namespace ombrel::shortcuts {

namespace {

using shell::MenuItem;
using shell::MenuRole;

std::vector<MenuItem> menuBar(shell::Shell& shell, Reader& reader) {
  std::map<std::string, std::string> keys;
  for (const ShortcutCommand& command : commands()) keys[command.id] = command.key;

  // An id outside the table has no accelerator.
  auto command = [&](const char* label, const std::string& id) {
    auto key = keys.find(id);
    return MenuItem::command(label, key == keys.end() ? "" : key->second, [&reader, id] {
      // The page can only act on the command once it is on screen.
      reader.ShowWindow();
      // A window that is gone takes no events; nothing is left to do then.
      if (shell::Window* window = reader.window()) (void)events::sendMenuCommand(*window, id);
    });
  };
  auto separator = MenuItem::separatorItem;
  // Quitting is the application's, not the page's: like the tray's item it
  // asks the shell to quit, and the quit asks about unsaved edits. Posted,
  // so that the menu has closed before the question shows.
  auto quit = [&] {
    auto key = keys.find("quit");
    return MenuItem::command("退出 Ombrel", key == keys.end() ? "" : key->second,
                             [&shell] { shell.post([&shell] { shell.quit(); }); });
  };

  return {
      MenuItem::ofRole(MenuRole::appMenu),
      MenuItem::menu("文件",
                     {command("新建文档", "new"), command("打开 Markdown…", "open"), command("最近文档…", "recent"),
                      separator(), command("保存", "save"), command("另存为…", "save-as"),
                      command("重新读取文件", "reload"), command("导出 PDF…", "export-pdf"), command("打印…", "print"),
                      separator(), MenuItem::ofRole(MenuRole::close), quit()}),
      MenuItem::ofRole(MenuRole::editMenu),
      MenuItem::menu("阅读", {command("搜索文档…", "find"), command("下一个搜索结果", "find-next"),
                              command("上一个搜索结果", "find-prev"), separator(), command("显示或隐藏目录", "outline"),
                              command("切换编辑与预览", "edit"), command("专注阅读", "focus"), separator(),
                              command("设置…", "settings")}),
      MenuItem::menu("视图",
                     {MenuItem::ofRole(MenuRole::resetZoom), MenuItem::ofRole(MenuRole::zoomIn),
                      MenuItem::ofRole(MenuRole::zoomOut), separator(), MenuItem::ofRole(MenuRole::toggleFullScreen)}),
      MenuItem::ofRole(MenuRole::windowMenu),
      // The check runs in the background with its own window; the page is
      // not involved.
      MenuItem::menu("帮助", {command("快捷键说明…", "shortcuts"),
                              MenuItem::command("检查更新…", "", [&shell] { updates::checkForUpdates(shell); }),
                              command("恢复未保存草稿…", "recovery")}),
  };
}

}  // namespace

void installMenu(shell::Shell& shell, Reader& reader) { shell.setApplicationMenu(menuBar(shell, reader)); }

}  // namespace ombrel::shortcuts
