#include "shell/gtk/scheme_bridge.h"

#include <fcntl.h>
#include <gio/gunixinputstream.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "shell/gtk/gobject.h"
#include "shell/gtk/ui_thread.h"

namespace ombrel::shell::gtk {
namespace {

struct Registration {
  std::shared_ptr<SchemeHandler> handler;
};

SchemeRequest readRequest(WebKitURISchemeRequest* request) {
  SchemeRequest out;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  out.method = method ? method : "GET";
  out.url = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (path) {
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

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Writes the body into a pipe from a thread of its own, so that files are
// streamed in small pieces and never read whole. A reader that goes away
// ends the writing with a broken pipe.
GInputStream* streamBody(std::vector<BodyPart> body) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return g_memory_input_stream_new();
  std::thread([parts = std::move(body), out = fds[1]] {
    std::vector<char> buffer(64 * 1024);
    for (const auto& part : parts) {
      if (!part.file) {
        if (!writeAll(out, part.bytes.data(), part.bytes.size())) break;
        continue;
      }
      off_t offset = part.offset, left = part.length;
      bool ok = true;
      while (left > 0) {
        ssize_t n = ::pread(part.file->get(), buffer.data(), std::min<off_t>(left, buffer.size()), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || !writeAll(out, buffer.data(), static_cast<size_t>(n))) {
          ok = false;
          break;
        }
        offset += n;
        left -= n;
      }
      if (!ok) break;
    }
    ::close(out);
  }).detach();
  return g_unix_input_stream_new(fds[0], TRUE);
}

void finish(WebKitURISchemeRequest* request, SchemeResponse response) {
  gint64 length = response.bodyLength();
  GInputStream* raw;
  if (response.body.empty()) {
    raw = g_memory_input_stream_new();
  } else if (response.body.size() == 1 && !response.body.front().file) {
    std::string& bytes = response.body.front().bytes;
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
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
      webkit_uri_scheme_response_set_content_type(reply.get(), value.c_str());
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(reply.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

void onRequest(WebKitURISchemeRequest* request, gpointer data) {
  auto* registration = static_cast<Registration*>(data);
  SchemeRequest parsed = readRequest(request);
  auto held = retain(request);
  // The handler may touch the disk; the UI thread never waits for it.
  std::thread([handler = registration->handler, parsed = std::move(parsed), held = std::move(held)]() mutable {
    SchemeResponse response = (*handler)(parsed);
    auto shared = std::make_shared<SchemeResponse>(std::move(response));
    auto* request = held.release();
    postToUi([request, shared] {
      finish(request, std::move(*shared));
      g_object_unref(request);
    });
  }).detach();
}

}  // namespace

void registerHandlerScheme(WebKitWebContext* context, const std::string& scheme, std::shared_ptr<SchemeHandler> handler) {
  auto* registration = new Registration{std::move(handler)};
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), onRequest, registration,
                                         [](gpointer data) { delete static_cast<Registration*>(data); });
}

}  // namespace ombrel::shell::gtk
