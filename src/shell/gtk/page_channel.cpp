#include "shell/gtk/page_channel.h"

#include <algorithm>
#include <utility>

#include "shell/document_lead.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/ui_thread.h"

namespace ombrel::shell::gtk {
namespace {

// Results waiting to be fetched: within 64 MiB and 256 results.
constexpr size_t kResultBytes = 64u << 20;
constexpr size_t kResultCount = 256;

// A JSON value as a value of the page's script world, in the context of the
// message being handled (see page_channel.h). Answers carry such values into
// the page whole, so that the page parses nothing and large texts cross as
// strings rather than as JSON to be read again.
GObjectPtr<JSCValue> scriptValue(JSCContext* context, const Json& json) {
  switch (json.type()) {
    case Json::value_t::boolean: return adopt(jsc_value_new_boolean(context, json.get<bool>()));
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return adopt(jsc_value_new_number(context, json.get<double>()));
    case Json::value_t::string: {
      const auto& text = json.get_ref<const std::string&>();
      GBytes* bytes = g_bytes_new_static(text.data(), text.size());
      auto value = adopt(jsc_value_new_string_from_bytes(context, bytes));
      g_bytes_unref(bytes);
      return value;
    }
    case Json::value_t::array: {
      auto array = adopt(jsc_value_new_array(context, G_TYPE_NONE));
      guint index = 0;
      for (const auto& item : json)
        jsc_value_object_set_property_at_index(array.get(), index++, scriptValue(context, item).get());
      return array;
    }
    case Json::value_t::object: {
      auto object = adopt(jsc_value_new_object(context, nullptr, nullptr));
      for (const auto& [key, item] : json.items())
        jsc_value_object_set_property(object.get(), key.c_str(), scriptValue(context, item).get());
      return object;
    }
    default: return adopt(jsc_value_new_null(context));
  }
}

Json success(Json value) { return Json{{"ok", true}, {"value", std::move(value)}}; }
// The kind, when the error has one, travels beside the text so that the
// page can tell failures apart without reading the message.
Json failure(const Error& error) {
  Json envelope{{"ok", false}, {"error", error.text()}};
  if (auto kind = error.kind()) envelope["kind"] = kind->name();
  return envelope;
}

// Answers a message of the page while it is handled, in its own context.
void answer(WebKitScriptMessageReply* reply, JSCContext* context, const Json& value) {
  webkit_script_message_reply_return_value(reply, scriptValue(context, value).get());
}

}  // namespace

std::string textProperty(JSCValue* message, const char* name) {
  if (!jsc_value_object_has_property(message, name)) return {};
  auto property = adopt(jsc_value_object_get_property(message, name));
  if (!jsc_value_is_string(property.get())) return {};
  GCharPtr text(jsc_value_to_string(property.get()));
  return text ? text.get() : "";
}

PageChannel::PageChannel(GtkShell& shell, Window& window, WindowControl control)
    : shell_(shell), window_(window), control_(std::move(control)), wakeValues_(adopt(jsc_context_new())) {}

PageChannel::~PageChannel() {
  if (waiting_) webkit_script_message_reply_unref(std::exchange(waiting_, nullptr));
}

void PageChannel::receive(JSCValue* message, WebKitScriptMessageReply* reply) {
  // The message's context serves this handler only and is never kept.
  JSCContext* context = jsc_value_get_context(message);
  if (!jsc_value_is_object(message)) {
    answer(reply, context, failure(Error::message("无效的页面消息")));
    return;
  }
  if (jsc_value_object_has_property(message, "next")) {
    awaitEvent(reply, context);
    return;
  }
  if (jsc_value_object_has_property(message, "take")) {
    auto ticket = adopt(jsc_value_object_get_property(message, "take"));
    takeResult(jsc_value_is_number(ticket.get()) ? jsc_value_to_double(ticket.get()) : 0, reply, context);
    return;
  }
  if (std::string action = textProperty(message, "window"); !action.empty()) {
    answer(reply, context, success(control_(action, textProperty(message, "value"))));
    return;
  }
  std::string called = textProperty(message, "call");
  const Method* method = shell_.method(called);
  if (!method) {
    answer(reply, context, failure(Error::message("未知的调用：" + called)));
    return;
  }
  runCall(method, textProperty(message, "args"), reply);
}

void PageChannel::runCall(const Method* method, std::string arguments, WebKitScriptMessageReply* reply) {
  // The reply is let go of on the UI thread only: it travels with the work
  // and then with the result, never shared between the two.
  auto held = std::shared_ptr<WebKitScriptMessageReply>(webkit_script_message_reply_ref(reply),
                                                        webkit_script_message_reply_unref);
  // Each call runs on a worker of the shell's pool, its arguments read there
  // too; the UI thread never waits for it. Its result comes back to the UI
  // thread as JSON, to be kept for the page.
  auto task = [method, arguments = std::move(arguments), held, alive = std::weak_ptr<int>(alive_), this]() mutable {
    Json args = Json::parse(arguments, nullptr, false);
    Result<Json> result = args.is_array() ? (*method)(args, CallContext{&window_}) : fail("调用参数无效");
    Json envelope = result ? success(std::move(*result)) : failure(result.error());
    postToUi([held = std::move(held), alive, this, envelope = std::move(envelope)]() mutable {
      if (alive.lock() && !closed_) callAnswered(held.get(), std::move(envelope));
    });
  };
  if (!shell_.calls().submit(std::move(task))) {
    // Refused (too much queued, or no thread to be had): the page hears so.
    webkit_script_message_reply_return_error_message(reply, "后台任务过多，请稍后重试");
  }
}

void PageChannel::callAnswered(WebKitScriptMessageReply* reply, Json envelope) {
  const uint64_t ticket = nextTicket_++;
  resultBytes_ += jsonFootprint(envelope);
  results_.emplace(ticket, std::move(envelope));
  // A page that never fetches its results cannot make them pile up: the
  // oldest go, and fetching one of them fails.
  while (results_.size() > 1 && (resultBytes_ > kResultBytes || results_.size() > kResultCount)) {
    resultBytes_ -= jsonFootprint(results_.begin()->second);
    results_.erase(results_.begin());
  }
  wake(reply, static_cast<double>(ticket));
}

void PageChannel::takeResult(double ticket, WebKitScriptMessageReply* reply, JSCContext* context) {
  auto found = ticket >= 1 ? results_.find(static_cast<uint64_t>(ticket)) : results_.end();
  if (found == results_.end()) {
    answer(reply, context, failure(Error::message("调用结果已失效，请重试")));
    return;
  }
  Json envelope = std::move(found->second);
  resultBytes_ -= std::min(resultBytes_, jsonFootprint(envelope));
  results_.erase(found);
  if (envelope.value("ok", false)) leaveOutKnownText(envelope["value"]);
  answer(reply, context, envelope);
}

void PageChannel::leaveOutKnownText(Json& value) {
  if (!value.is_object()) return;
  auto revision = value.find("revision");
  auto markdown = value.find("markdown");
  if (revision == value.end() || !revision->is_number_integer() || markdown == value.end() || !markdown->is_string())
    return;
  const std::pair document{revision->get<int64_t>(), markdown->get_ref<const std::string&>().size()};
  if (lastDocument_ == document) {
    *markdown = nullptr;
    return;
  }
  lastDocument_ = document;
}

void PageChannel::wake(WebKitScriptMessageReply* reply, double value) {
  // A number belongs to no context: whichever context WebKit writes it
  // through reads it the same.
  auto flag = adopt(jsc_value_new_number(wakeValues_.get(), value));
  webkit_script_message_reply_return_value(reply, flag.get());
}

void PageChannel::push(const std::string& event, Json payload) {
  held_.push(event, std::move(payload));
  // The waiting page is woken and fetches the event with its next request.
  if (waiting_) {
    WebKitScriptMessageReply* reply = std::exchange(waiting_, nullptr);
    wake(reply, 1);
    webkit_script_message_reply_unref(reply);
  }
}

bool PageChannel::writeRestPiece(WebKitScriptMessageReply* reply, JSCContext* context) {
  std::string& text = rest_->payload["markdown"].get_ref<std::string&>();
  const size_t end = pieceEnd(text, restAt_);
  if (end >= text.size()) {
    text.erase(0, restAt_);
    restAt_ = 0;
    return false;
  }
  // The piece is read straight from the text, which outlives the call.
  GBytes* bytes = g_bytes_new_static(text.data() + restAt_, end - restAt_);
  auto piece = adopt(jsc_value_new_string_from_bytes(context, bytes));
  g_bytes_unref(bytes);
  restAt_ = end;
  auto frame = adopt(jsc_value_new_object(context, nullptr, nullptr));
  jsc_value_object_set_property(frame.get(), "more", piece.get());
  webkit_script_message_reply_return_value(reply, frame.get());
  return true;
}

void PageChannel::awaitEvent(WebKitScriptMessageReply* reply, JSCContext* context) {
  if (rest_ && writeRestPiece(reply, context)) return;
  std::optional<HeldEvents::Event> event = std::exchange(rest_, std::nullopt);
  if (!event && (event = held_.pop())) {
    leaveOutKnownText(event->payload);
    // A long text's leading piece goes first, on its own; the pieces of the
    // rest and then its event, with the last piece, answer the page's next
    // requests, before any other event.
    if (auto lead = takeLead(event->payload)) {
      rest_ = std::move(event);
      restAt_ = 0;
      auto frame = adopt(jsc_value_new_object(context, nullptr, nullptr));
      jsc_value_object_set_property(frame.get(), "lead", scriptValue(context, *lead).get());
      webkit_script_message_reply_return_value(reply, frame.get());
      return;
    }
  }
  if (event) {
    auto frame = adopt(jsc_value_new_object(context, nullptr, nullptr));
    jsc_value_object_set_property(frame.get(), "name", adopt(jsc_value_new_string(context, event->name.c_str())).get());
    jsc_value_object_set_property(frame.get(), "value", scriptValue(context, event->payload).get());
    webkit_script_message_reply_return_value(reply, frame.get());
    return;
  }
  dropWaiting();
  waiting_ = webkit_script_message_reply_ref(reply);
}

void PageChannel::dropWaiting() {
  if (!waiting_) return;
  webkit_script_message_reply_return_error_message(waiting_, "superseded");
  webkit_script_message_reply_unref(std::exchange(waiting_, nullptr));
}

void PageChannel::close() {
  closed_ = true;
  held_.clear();
  pageReplaced();
}

void PageChannel::pageReplaced() {
  dropWaiting();
  results_.clear();
  resultBytes_ = 0;
  // A rest whose leading piece went to the old page means nothing to the
  // new one, which asks for the current document itself when it starts.
  rest_.reset();
  restAt_ = 0;
  // The new page holds no text yet.
  lastDocument_.reset();
}

}  // namespace ombrel::shell::gtk
