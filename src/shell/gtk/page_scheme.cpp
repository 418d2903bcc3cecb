/*
 * Answers requests for the page's files from GResource data in memory. registerPageScheme
 * registers the resource and then names servePage as the scheme's callback; servePage turns the
 * request path into a resource key and finishes the request with either a 200 response or a
 * not-found error.
 */
#include "shell/gtk/page_scheme.h"

#include <gio/gio.h>

#include <string>
#include <string_view>

#include "shell/gtk/gobject.h"

extern "C" void ombrel_page_register_resource(void);

namespace ombrel::shell::gtk {
namespace {

constexpr const char* kResourceRoot = "/ombrel/page";

// Content types of the page's own files, by extension.
const char* contentType(std::string_view path) {
  struct Entry {
    std::string_view extension;
    const char* type;
  };
  static constexpr Entry kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
  };
  // Whole suffixes are compared, dot included, so the table's order does not matter: "/a.mjs" ends
  // in "mjs", not in ".js". The length test comes first because a path shorter than the extension
  // would wrap the subtraction and make substr throw. Case counts, so "/A.PNG" gets the default
  // type.
  for (const auto& entry : kTypes)
    if (path.size() >= entry.extension.size() && path.substr(path.size() - entry.extension.size()) == entry.extension)
      return entry.type;
  return "application/octet-stream";
}

void fail404(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void servePage(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  // The replacement comes before the key and the content type are worked out, so "/" is looked up
  // as "/ombrel/page/index.html" and typed as HTML.
  if (path.empty() || path == "/") path = "/index.html";
  if (path.find("/../") != std::string::npos || path.find("//") != std::string::npos) return fail404(request);
  std::string key = kResourceRoot + path;
  GBytes* bytes = g_resources_lookup_data(key.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!bytes) return fail404(request);
  gsize size = g_bytes_get_size(bytes);
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes));
  // The memory stream holds its own reference to the bytes, so the one from the lookup is dropped
  // here.
  g_bytes_unref(bytes);
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), contentType(path));
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void registerPageScheme(WebKitWebContext* context, const char* scheme) {
  // Lookups find registered resources only, so this has to come before the first request.
  ombrel_page_register_resource();
  webkit_web_context_register_uri_scheme(context, scheme, servePage, nullptr, nullptr);
}

}  // namespace ombrel::shell::gtk
