/*
 * Turns a WebKit scheme request into a SchemeRequest, runs the handler on a pool worker and hands
 * the answer back to WebKit on the UI thread. onRequest submits the work, and the worker posts
 * finish with the response. finish picks the body's stream: plain memory for an empty body or a
 * single literal part, the GObject stream class defined here for anything else. Reads can come
 * after finish has returned, so that stream owns its parts.
 */
#include "shell/gtk/scheme_bridge.h"

#include <libsoup/soup.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "shell/gtk/gobject.h"
#include "shell/gtk/ui_thread.h"

namespace ombrel::shell::gtk {
namespace {

SchemeRequest readRequest(WebKitURISchemeRequest* request) {
  SchemeRequest out;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  out.method = method ? method : "GET";
  out.url = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (path) {
    // Percent escapes are undone in the path only; the url stays as WebKit gives it. "/a%20b"
    // becomes "/a b", while a malformed escape such as "/a%zz" yields null and the raw path is
    // kept.
    GCharPtr decoded(g_uri_unescape_string(path, nullptr));
    out.path = decoded ? decoded.get() : path;
  }
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) out.headers.emplace_back(name, value);
  }
  return out;
}

// A response body as a stream: literal parts are copied out, file slices
// read with pread as the reader asks, so that nothing is read whole and no
// thread of ours writes. WebKit reads it asynchronously; GLib then runs
// these blocking reads on its own bounded workers.
struct OmbrelBodyStream {
  // GObject casts between the instance and its parent, so the parent must stay the first member.
  GInputStream parent;
  // Owned, and held by pointer because GObject allocates the instance as raw memory and runs no
  // C++ constructors or destructors.
  std::vector<BodyPart>* parts;
  size_t part;
  off_t done;  // bytes of the current part already read
};
struct OmbrelBodyStreamClass {
  GInputStreamClass parent;
};

G_DEFINE_TYPE(OmbrelBodyStream, ombrel_body_stream, G_TYPE_INPUT_STREAM)

gssize bodyStreamRead(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
  auto* self = reinterpret_cast<OmbrelBodyStream*>(stream);
  auto& parts = *self->parts;
  while (self->part < parts.size()) {
    if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
    const BodyPart& part = parts[self->part];
    const off_t size = part.file ? part.length : static_cast<off_t>(part.bytes.size());
    const off_t left = size - self->done;
    // A finished or empty part is stepped over inside the loop; returning 0 for it would end the
    // body before the parts that follow.
    if (left <= 0 || count == 0) {
      if (count == 0) return 0;
      ++self->part;
      self->done = 0;
      continue;
    }
    const size_t want = static_cast<size_t>(std::min<off_t>(left, static_cast<off_t>(count)));
    if (!part.file) {
      std::memcpy(buffer, part.bytes.data() + self->done, want);
      self->done += static_cast<off_t>(want);
      return static_cast<gssize>(want);
    }
    ssize_t n;
    // pread takes an explicit offset and leaves the descriptor's own position alone, so slices
    // read through the same descriptor do not disturb each other. A read interrupted by a signal
    // is simply repeated.
    do n = ::pread(part.file->get(), buffer, want, part.offset + self->done);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
      // Saved first, because the calls below may change errno.
      int code = errno;
      g_set_error_literal(error, G_IO_ERROR, g_io_error_from_errno(code), g_strerror(code));
      return -1;
    }
    // Returning 0 here would pass for a normal end of the body, so the shortfall is reported as an
    // error.
    if (n == 0) {
      // The file became shorter than it was when answered: the body ends short.
      g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, "file ended early");
      return -1;
    }
    self->done += n;
    return n;
  }
  return 0;
}

// Runs when the last reference goes. The parts are deleted before chaining up, because the
// parent's finalize must be the last step on the object.
void bodyStreamFinalize(GObject* object) {
  delete reinterpret_cast<OmbrelBodyStream*>(object)->parts;
  G_OBJECT_CLASS(ombrel_body_stream_parent_class)->finalize(object);
}

void ombrel_body_stream_class_init(OmbrelBodyStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = bodyStreamFinalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = bodyStreamRead;
}

void ombrel_body_stream_init(OmbrelBodyStream* self) {
  self->parts = nullptr;
  self->part = 0;
  self->done = 0;
}

// The parts are set right after construction, before anyone else holds the stream: bodyStreamRead
// dereferences the pointer without a check.
GInputStream* streamBody(std::vector<BodyPart> body) {
  auto* stream = static_cast<OmbrelBodyStream*>(g_object_new(ombrel_body_stream_get_type(), nullptr));
  stream->parts = new std::vector<BodyPart>(std::move(body));
  return G_INPUT_STREAM(stream);
}

void finish(WebKitURISchemeRequest* request, SchemeResponse response) {
  // Taken before the body is moved into a stream below, which would leave nothing to measure.
  gint64 length = response.bodyLength();
  GInputStream* raw;
  if (response.body.empty()) {
    raw = g_memory_input_stream_new();
  } else if (response.body.size() == 1 && !response.body.front().file) {
    std::string& bytes = response.body.front().bytes;
    // g_bytes_new copies the bytes, so the stream does not depend on the response, which is gone
    // once this function returns.
    GBytes* data = g_bytes_new(bytes.data(), bytes.size());
    raw = g_memory_input_stream_new_from_bytes(data);
    g_bytes_unref(data);
  } else {
    raw = streamBody(std::move(response.body));
  }
  auto stream = adopt(raw);
  auto reply = adopt(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(reply.get(), static_cast<guint>(response.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    // Header names are matched without regard to case. The type is set on the reply itself and is
    // also appended with the other headers; appending keeps repeated names as separate entries.
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
      webkit_uri_scheme_response_set_content_type(reply.get(), value.c_str());
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  // The reply takes ownership of the headers, so they are not freed here.
  webkit_uri_scheme_response_set_http_headers(reply.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

// One per registered scheme, shared by its requests and deleted by the destroy callback given at
// registration. Queued work copies the handler pointer, so it does not need this object to stay
// alive.
struct Registration {
  std::shared_ptr<SchemeHandler> handler;
  std::shared_ptr<WorkerPool> pool;
};

void onRequest(WebKitURISchemeRequest* request, gpointer data) {
  auto* registration = static_cast<Registration*>(data);
  SchemeRequest parsed = readRequest(request);
  // Let go of on the UI thread only: it travels with the work, then with
  // the response.
  std::shared_ptr<WebKitURISchemeRequest> held(static_cast<WebKitURISchemeRequest*>(g_object_ref(request)),
                                               g_object_unref);
  // The handler may touch the disk; the UI thread never waits for it.
  bool queued =
      registration->pool->submit([handler = registration->handler, parsed = std::move(parsed), held]() mutable {
        auto response = std::make_shared<SchemeResponse>((*handler)(parsed));
        // The lambda is mutable so that held is really moved; a const capture would be copied, and
        // the worker could then release the last reference off the UI thread. The response sits
        // behind a shared pointer because std::function needs a copyable closure.
        postToUi([held = std::move(held), response] { finish(held.get(), std::move(*response)); });
      });
  // The local reference still holds the request here, and finishing it with an error keeps WebKit
  // from waiting for an answer that will not come.
  if (!queued) {
    // Too many requests waiting, or no thread to be had: this one fails.
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_BUSY, "busy");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  }
}

}  // namespace

void registerHandlerScheme(WebKitWebContext* context, const std::string& scheme, std::shared_ptr<SchemeHandler> handler,
                           std::shared_ptr<WorkerPool> pool) {
  auto* registration = new Registration{std::move(handler), std::move(pool)};
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), onRequest, registration,
                                         [](gpointer data) { delete static_cast<Registration*>(data); });
}

}  // namespace ombrel::shell::gtk
