// What the native dialogs are asked to show. The shell shows them parented
// to a window, on the UI thread, while the asking thread waits.
#pragma once

#include <string>
#include <vector>

namespace ombrel::shell {

enum class MessageType { Info, Warning, Error, Question };

struct MessageDialog {
  MessageType type = MessageType::Info;
  std::string title;
  std::string message;
  std::string detail;
  std::vector<std::string> buttons;
  int defaultButton = 0;
  int cancelButton = 0;
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

struct OpenDialog {
  std::string title;
  std::string defaultFolder;
  std::string buttonLabel;
  std::vector<FileFilter> filters;
  bool chooseFolder = false;
  bool multiple = false;
};

struct SaveDialog {
  std::string title;
  std::string defaultFolder;
  std::string buttonLabel;  // the toolkit's own when empty
  std::string defaultName;
  std::vector<FileFilter> filters;
};

}  // namespace ombrel::shell
