/*
 * Scans the arguments in order and returns the text for the first that equals an informational
 * option in full, ending in a line break so that it can be printed as it is.
 */
#include "desktop/help.h"

namespace ombrel::desktop {

std::optional<std::string> informationText(const std::vector<std::string>& arguments, std::string_view version) {
  for (const auto& argument : arguments) {
    if (argument == "--version") return "Ombrel " + std::string(version) + "\n";
    if (argument == "--help" || argument == "-h")
      return "用法：ombrel [文件…]\n"
             "澄页 Ombrel：本地 Markdown 文档的阅读器与编辑器。\n"
             "\n"
             "打开命令行中给出的 .md、.markdown、.mdown 或 .mkd 文件（路径或 file:// 地址）；\n"
             "程序已在运行时，文件在已有的窗口中打开。\n"
             "\n"
             "  -h, --help     显示此帮助并退出\n"
             "      --version  显示版本并退出\n";
  }
  return std::nullopt;
}

}  // namespace ombrel::desktop
