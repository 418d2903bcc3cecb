// The page's message channel on GTK: every message the page sends through
// "ovato" (a page call, the standing request for the next event, the fetch
// of a call's kept result, a window control) is read here; calls run on the
// shell's workers, their results and the events wait here for the page, and
// every answer is written here. Owned by its window, which it borrows for
// the calls' context and its window controls; UI thread only.
//
// Script values and the engine's contexts: WebKit reads each message of the
// page into a script context of its own that it shares between messages and
// lets go of after a while of quiet, and it writes every answer through the
// context it shares at the moment of answering. A value built earlier, in a
// context kept from an older message, would be written by another engine
// instance than the one that holds it. So answers with content are built
// only while a message is being handled, in that message's context, and
// never kept: an answer that becomes ready later (a page call's result, an
// event for the waiting page) only wakes the page with a number or a flag,
// which are plain values that belong to no context, and the page fetches
// the content with a message of its own. The wake-up values are made in a
// context private to the channel, used on the UI thread only and released
// after the page's view (the window destroys its view before the channel).
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "shell/gtk/gobject.h"
#include "shell/held_events.h"
#include "shell/shell.h"

namespace ombrel::shell::gtk {

class GtkShell;

// The text of one property of a message from a page; empty when absent or
// not a string.
std::string textProperty(JSCValue* message, const char* name);

class PageChannel {
 public:
  // A window control of the page: the action, its value, and the answer.
  using WindowControl = std::function<Json(const std::string& action, const std::string& value)>;

  PageChannel(GtkShell& shell, Window& window, WindowControl control);
  ~PageChannel();
  PageChannel(const PageChannel&) = delete;
  PageChannel& operator=(const PageChannel&) = delete;

  // Reads one message of the page and answers it, now or later.
  void receive(JSCValue* message, WebKitScriptMessageReply* reply);
  // Holds an event for the page and wakes the page if it is waiting.
  void push(const std::string& event, Json payload);
  // A new page replaces the old one: its standing request and the results
  // kept for it go; events stay for the next page.
  void pageReplaced();
  // The window is gone: what is held goes, and results that come later are
  // dropped.
  void close();

 private:
  void awaitEvent(WebKitScriptMessageReply* reply, JSCContext* context);
  // Writes the next piece of the rest of a long document's text, when more
  // than one is left; otherwise leaves the rest for its event to carry.
  bool writeRestPiece(WebKitScriptMessageReply* reply, JSCContext* context);
  void runCall(const Method* method, std::string arguments, WebKitScriptMessageReply* reply);
  // A page call's result: kept for the page under a number that wakes it.
  void callAnswered(WebKitScriptMessageReply* reply, Json envelope);
  void takeResult(double ticket, WebKitScriptMessageReply* reply, JSCContext* context);
  void wake(WebKitScriptMessageReply* reply, double value);
  void dropWaiting();
  // A document about to be written to the page: its text is left out (null)
  // when the page was last given the same revision, whose text it keeps;
  // otherwise the document is remembered as the page's last one.
  void leaveOutKnownText(Json& value);

  GtkShell& shell_;
  Window& window_;
  WindowControl control_;
  // Calls finishing on workers come back only while this lives: the UI
  // thread, which destroys the channel, checks it before using it.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  bool closed_ = false;
  // The context of the wake-up values (see above).
  GObjectPtr<JSCContext> wakeValues_;
  // Events held until the page asks for them, and the page's standing
  // request for the next one.
  HeldEvents held_;
  WebKitScriptMessageReply* waiting_ = nullptr;
  // Results of page calls that the page has been woken for and not yet
  // fetched, by number, bounded like the held events.
  std::map<uint64_t, Json> results_;
  size_t resultBytes_ = 0;
  uint64_t nextTicket_ = 1;
  // The revision and text length of the last document written to this page
  // (an event's or a call's), whose text the page's runtime keeps. A loaded
  // document arrives twice, as an event and as the opening call's result;
  // its text, megabytes long, crosses only with the first of them. A
  // revision always names the same text, so the revision tells; the length
  // is a check that costs nothing.
  std::optional<std::pair<int64_t, size_t>> lastDocument_;
  // The event of a long document whose leading piece has been written
  // (shell/document_lead.h): it holds the rest of the text, of which the
  // bytes before `restAt_` have been written too, a piece a frame. The next
  // frames the page gets are its next piece and at last the event.
  std::optional<HeldEvents::Event> rest_;
  size_t restAt_ = 0;
};

}  // namespace ombrel::shell::gtk
