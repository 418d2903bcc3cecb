// The one window of the program, as the back end sees it: title and edited
// mark, showing and hiding, the page's events, and the listeners the
// toolkit reports through. Owned by the shell; the Reader keeps a shared
// handle for the whole run.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/error.h"

namespace ombrel::shell {

using Json = nlohmann::json;

struct WindowOptions {
  std::string title;
  std::string page = "/";  // path below the page origin
  int width = 0, height = 0;
  int minWidth = 0, minHeight = 0;
  // The page reaches the top edge where the platform allows; on Linux the
  // desktop's own title bar stays and the page's insets are 0px.
  bool hiddenTitleBar = false;
  std::string backgroundLight;  // "#rrggbb", shown before the page paints
  std::string backgroundDark;
};

// How the page is laid out on paper when it is printed to PDF. Every
// length is in inches; the page's own @page size never overrides these.
struct PdfPrintOptions {
  double paperWidth = 0, paperHeight = 0;  // in portrait
  bool landscape = false;
  double marginTop = 0, marginRight = 0, marginBottom = 0, marginLeft = 0;
  bool printBackgrounds = true;
};

class Window {
 public:
  virtual ~Window() = default;

  // Every method may be called from any thread; the toolkit work runs on
  // the UI thread. Once the window is destroyed they do nothing.
  virtual void setTitle(const std::string& title) = 0;
  // While edited, the title is shown with a leading "*".
  virtual void setEdited(bool edited) = 0;
  virtual bool minimised() = 0;
  virtual void show() = 0;
  virtual void restore() = 0;
  virtual void focus() = 0;
  virtual void hide() = 0;
  virtual bool destroyed() = 0;

  // Sends the named event with its JSON payload to the page. Events sent
  // while the page is not asking are held: only the newest
  // "document-changed", the others within 1 MiB and 1024 events, the oldest
  // dropped (held_events.h). Fails once the window is destroyed.
  virtual Status emit(const std::string& event, Json payload) = 0;

  // Prints the page as it is now to PDF and returns the file's bytes. The
  // printing runs on the UI thread while the caller waits, so it must not
  // be called from there. An engine failure's text begins with
  // "ovato: printing to PDF: ".
  virtual Result<std::string> printToPDF(const PdfPrintOptions& options) = 0;
  // Runs `script` in the page and returns at once, without its result.
  virtual void runScript(const std::string& script) = 0;

  // Listeners run on the UI thread and must not block. Each is set once,
  // from the ready callback.
  // Returns false to keep the window open.
  virtual void onCloseRequest(std::function<bool()> listener) = 0;
  virtual void onClosed(std::function<void()> listener) = 0;
  // Paths of files dropped on the window from outside the program.
  virtual void onFileDrop(std::function<void(const std::vector<std::string>&)> listener) = 0;
  // The page set its document title; returns false to keep it off the window.
  virtual void onTitleChange(std::function<bool(const std::string&)> listener) = 0;
  // The page started a navigation to `url`; returns false to cancel it. The
  // shell's own loads, reloads and history moves are not reported.
  virtual void onNavigation(std::function<bool(const std::string& url)> listener) = 0;
  // The page's process ended unexpectedly, taking the page's state with it.
  // Once the listener returns, the shell loads the page again.
  virtual void onPageLost(std::function<void()> listener) = 0;
};

}  // namespace ombrel::shell
