// What the update window shows: the views of an update run with their
// texts and buttons, the window's size rule, and the JSON the window's page
// receives. The texts are the program's Simplified Chinese ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ombrel::updater {

inline constexpr const char* kAppName = "Ombrel";

struct Button {
  std::string action;
  std::string label;
  bool isDefault = false;
  bool cancel = false;
  bool aside = false;
  bool disabled = false;
  bool operator==(const Button&) const = default;
};

struct View {
  int prompt = 0;
  std::string title;
  std::string message;
  std::string detail;
  std::string notes;  // release notes as escaped HTML; a release view has them
  bool bar = false;
  double progress = 0;  // 0 to 1, or -1 for an indeterminate bar
  bool checkbox = false;
  bool checked = false;
  std::vector<Button> buttons;

  bool release() const { return !notes.empty(); }
};

View checkingView();
View upToDateView(const std::string& version);
// `development`: a development run, which never updates itself.
View unavailableView(bool development);
// `installing`: the install error rather than the check error.
View errorView(bool installing, const std::string& detail);
View availableView(const std::string& version, const std::string& currentVersion, const std::string& notesHtml,
                   bool automaticDownloads);
// Indeterminate until the first report (total 0).
View downloadingView(int64_t done, int64_t total);
View installingView();
View readyView(const std::string& version);

// "12.3 MB": bytes ÷ 1,000,000 with one decimal.
std::string sizeText(int64_t bytes);

// The view as the page receives it.
nlohmann::json viewJson(const View& view);
// The fixed texts of the page: the release-notes heading and the checkbox.
nlohmann::json pageTexts();
inline constexpr const char* kWindowTitle = "软件更新";

struct WindowSize {
  int width = 0, height = 0;
};
// The size the window takes for content of `width` × `height`: at least
// 480 wide (620 for a release view) and at most 1000; 440 high for a
// release view, otherwise 80 to 600.
WindowSize fitWindow(bool release, int width, int height);
// The size a window opens with.
WindowSize initialSize(bool release);

}  // namespace ombrel::updater
