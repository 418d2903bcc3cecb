// One update run: whether the user asked for it, its window, the view it
// shows with the prompt number, the one pending answer and the
// cancellation that closing the window or the cancel button triggers.
//
// Prompt numbers: setting a view whose buttons differ from the previous
// one's starts a new prompt; an answer counts only when it names the
// current prompt and an enabled button of the view, and it ends that
// prompt, so that each prompt takes one answer.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/cancel.h"
#include "shell/update_window.h"
#include "updater/views.h"

namespace ombrel::updater {

struct Answer {
  std::string action;  // "close" when the run was cancelled
  bool checked = false;
};

class UpdateRun : public std::enable_shared_from_this<UpdateRun> {
 public:
  explicit UpdateRun(bool user) : user_(user), cancel_(Cancellation::create()) {}

  bool user();
  void markUser();
  const std::shared_ptr<Cancellation>& cancellation() const { return cancel_; }
  bool cancelled() const { return cancel_->cancelled(); }

  // Sets the view and hands it to the window, if there is one.
  void setView(View view);
  View view();

  // The window: set once it was created; shown says whether it was ever shown.
  void attach(std::shared_ptr<shell::UpdateWindow> window);
  std::shared_ptr<shell::UpdateWindow> window();
  bool shown();
  void markShown();
  bool ownsWindow(const shell::UpdateWindow* window);
  // Whether a call made from `window`, through the listeners made for this
  // run, counts: the run has not ended and the window is its own, or its
  // window is not handed over yet.
  bool mayCall(const shell::UpdateWindow* window);

  // The page's answer. Ignored (false) for another prompt, an unknown or
  // disabled button, or when an answer is already waiting; the cancel
  // button cancels the run at once instead of waiting to be taken.
  bool respond(int prompt, const std::string& action, bool checked);
  // Blocks until an answer arrives or the run is cancelled ("close").
  Answer wait();

  // Records the size class (release view or not) the window now has;
  // true when it changed, so that the window is centred again.
  bool switchSize(bool release);

  // Closes the window; the run has ended.
  void end();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool user_;
  bool shown_ = false;
  bool ended_ = false;
  int prompt_ = 0;
  std::optional<bool> sizedRelease_;
  View view_;
  std::optional<Answer> pending_;
  std::shared_ptr<shell::UpdateWindow> window_;
  std::shared_ptr<Cancellation> cancel_;
  int cancelHook_ = -1;
};

}  // namespace ombrel::updater
