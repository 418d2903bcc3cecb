/*
 * Builds what the update window shows at the stages of a run, as plain values with no state kept
 * between calls. A builder fills in a View, leaving `prompt` at 0, and viewJson turns the view
 * into the page's JSON, where a button is known by its action word. Notes alone make a view a
 * release view; fitWindow and initialSize take that distinction as a flag and hold the size limits
 * of both kinds.
 */
#include "updater/views.h"

#include <fmt/format.h>
#include <algorithm>

namespace ombrel::updater {
namespace {

Button button(std::string action, std::string label) { return {std::move(action), std::move(label)}; }

Button okButton() {
  // The sole button is both default and cancel, so confirming and dismissing lead to the same
  // action.
  Button ok = button("ok", "好");
  ok.isDefault = ok.cancel = true;
  return ok;
}

Button cancelButton(bool disabled = false) {
  Button cancel = button("cancel", "取消");
  cancel.cancel = true;
  cancel.disabled = disabled;
  return cancel;
}

}  // namespace

View checkingView() {
  View view;
  view.title = "正在检查更新…";
  view.bar = true;
  // A check reports no amounts, so its bar is indeterminate.
  view.progress = -1;
  view.buttons = {cancelButton()};
  return view;
}

View upToDateView(const std::string& version) {
  View view;
  view.title = "已是最新版本！";
  view.message = fmt::format("{} {} 是目前可用的最新版本。", kAppName, version);
  view.buttons = {okButton()};
  return view;
}

View unavailableView(bool development) {
  View view;
  view.title = "无法更新";
  view.message =
      development
          ? "开发版本不会自行更新。"
          : fmt::format("{} 无法在当前安装位置自行更新。如果它是通过软件包管理器安装的，请在那里更新。", kAppName);
  view.buttons = {okButton()};
  return view;
}

View errorView(bool installing, const std::string& detail) {
  View view;
  view.title = "更新出错！";
  view.message = installing ? "安装更新时出错，请稍后再试。" : "检查更新时出错，请稍后再试。";
  view.detail = detail;
  view.buttons = {okButton()};
  return view;
}

View availableView(const std::string& version, const std::string& currentVersion, const std::string& notesHtml,
                   bool automaticDownloads) {
  View view;
  view.title = fmt::format("{} 有新版本可用！", kAppName);
  view.message = fmt::format("{} {} 现已推出，你当前的版本是 {}。要现在安装吗？", kAppName, version, currentVersion);
  // The notes pass through unchanged, so the caller must have escaped them. With empty notes
  // release() is false and the offer counts as a small view.
  view.notes = notesHtml;
  view.checkbox = true;
  view.checked = automaticDownloads;
  Button skip = button("skip", "跳过这个版本");
  skip.aside = true;
  Button later = button("later", "稍后提醒我");
  // The cancel role belongs to "later" and not to "skip", so that dismissing the offer is not
  // taken for skipping the version.
  later.cancel = true;
  Button install = button("install", "安装更新");
  install.isDefault = true;
  view.buttons = {skip, later, install};
  return view;
}

View downloadingView(int64_t done, int64_t total) {
  View view;
  view.title = "正在下载更新…";
  view.bar = true;
  // Without a known total there is nothing to divide by, and the message stays empty.
  if (total > 0) {
    // 3,000,000 of 12,000,000 bytes put the bar at 0.25 with the text "3.0 MB / 12.0 MB". If
    // `done` exceeds `total`, the clamp holds the bar at 1 while the text still shows the larger
    // figure.
    view.progress = std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0);
    view.message = fmt::format("{} / {}", sizeText(done), sizeText(total));
  } else {
    view.progress = -1;
  }
  view.buttons = {cancelButton()};
  return view;
}

View installingView() {
  View view;
  view.title = "正在安装更新…";
  view.bar = true;
  view.progress = -1;
  // The button stays in place but disabled: this view offers no cancelling once installation is
  // under way.
  view.buttons = {cancelButton(/*disabled=*/true)};
  return view;
}

View readyView(const std::string& version) {
  View view;
  view.title = "可以重新启动了";
  // The name occurs twice in the text, so the placeholders are numbered.
  view.message = fmt::format("{0} {1} 已安装，将在下次打开 {0} 时启动。立即重新启动即可开始使用。", kAppName, version);
  Button later = button("later", "稍后");
  later.cancel = true;
  Button relaunch = button("relaunch", "立即重新启动");
  relaunch.isDefault = true;
  view.buttons = {later, relaunch};
  return view;
}

std::string sizeText(int64_t bytes) {
  // Tenths of a megabyte, rounded half up, in integers so that no
  // floating-point rounding shows.
  int64_t tenths = (bytes + 50'000) / 100'000;
  // 12,345,678 bytes make 123 tenths, "12.3 MB"; 49,999 bytes still give "0.0 MB" and 50,000 give
  // "0.1 MB".
  return fmt::format("{}.{} MB", tenths / 10, tenths % 10);
}

nlohmann::json viewJson(const View& view) {
  // Created as an array so that a view without buttons yields [] and not null.
  nlohmann::json buttons = nlohmann::json::array();
  for (const Button& b : view.buttons)
    buttons.push_back({{"action", b.action},
                       {"label", b.label},
                       {"default", b.isDefault},
                       {"cancel", b.cancel},
                       {"aside", b.aside},
                       {"disabled", b.disabled}});
  return {{"prompt", view.prompt},   {"title", view.title},       {"message", view.message},
          {"detail", view.detail},   {"notes", view.notes},       {"release", view.release()},
          {"bar", view.bar},         {"progress", view.progress}, {"checkbox", view.checkbox},
          {"checked", view.checked}, {"buttons", buttons}};
}

nlohmann::json pageTexts() { return {{"notesHeading", "更新说明："}, {"checkbox", "以后自动下载并安装更新"}}; }

WindowSize fitWindow(bool release, int width, int height) {
  WindowSize size;
  // Content of 300 × 900 gives 480 × 600 for a small view and 620 × 440 for a release view, where
  // the content's height is ignored.
  size.width = std::clamp(width, release ? 620 : 480, 1000);
  size.height = release ? 440 : std::clamp(height, 80, 600);
  return size;
}

// Both sizes lie within fitWindow's limits, at the minimum width of their kind.
WindowSize initialSize(bool release) { return release ? WindowSize{620, 440} : WindowSize{480, 148}; }

}  // namespace ombrel::updater
