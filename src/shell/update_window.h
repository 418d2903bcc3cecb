// The update window as the updater sees it: a small window of its own with
// a page of its own, separate from the reader's window and its page calls.
// The updater decides what it shows (a view, as JSON) and its size; the
// page asks for the view, reports the size it needs and answers prompts
// through the three calls below, and the shell tells which window made
// each call, so that no other page can reach the updater this way.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "common/error.h"

namespace ombrel::shell {

class UpdateWindow {
 public:
  virtual ~UpdateWindow() = default;
  // Every method may be called from any thread; the toolkit work runs on
  // the UI thread, and once the window is closed they do nothing.
  // Shows the window once its page has loaded (at once if it has): brought
  // to the front and focused when `focus`, otherwise without taking focus.
  virtual void show(bool focus) = 0;
  // Sets the content size; `centre` centres the window on its screen.
  virtual void resize(int width, int height, bool centre) = 0;
  // Hands a new view to the page, which renders it.
  virtual void publish(const nlohmann::json& view) = 0;
  virtual void close() = 0;
};

struct UpdateWindowOptions {
  std::string title;
  int width = 480, height = 148;
  nlohmann::json view;      // the first view the page shows
  nlohmann::json texts;     // fixed texts of the page (headings, labels)
  std::string iconDataUrl;  // the application's icon; empty for none
};

// What the window's page calls: "watch" (the current view now; later views
// arrive through publish()), "fit" ([width, height] the content needs) and
// "respond" ([prompt, action, checked]). `caller` is the window the call
// came from.
using UpdateWindowCall = std::function<Result<nlohmann::json>(UpdateWindow* caller, const std::string& operation,
                                                              const nlohmann::json& args)>;

struct UpdateWindowListeners {
  UpdateWindowCall call;
  // The user closed the window (not when close() was called).
  std::function<void(UpdateWindow* window)> closed;
};

}  // namespace ombrel::shell
