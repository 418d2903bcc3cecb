#include "assets/serve.h"

#include <sys/stat.h>

#include <memory>
#include <string_view>

#include "assets/content_types.h"
#include "assets/http_content.h"
#include "common/confined_dir.h"
#include "resources/resource_root.h"

namespace ombrel {
namespace {

using shell::BodyPart;
using shell::SchemeRequest;
using shell::SchemeResponse;

// The part of the last element from its last "." on; empty without one.
std::string_view extensionOf(std::string_view path) {
  std::string_view name = path.substr(path.rfind('/') + 1);
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

SchemeResponse notFound(SchemeResponse response) {
  response.status = 404;
  response.setHeader("Content-Type", "text/plain; charset=utf-8");
  response.body.push_back(BodyPart{.bytes = "404 page not found\n"});
  return response;
}

SchemeResponse answer(const SchemeRequest& request, const std::string& folder, const std::string& token) {
  SchemeResponse response;
  response.setHeader("X-Content-Type-Options", "nosniff");
  response.setHeader("Content-Security-Policy", "default-src 'none'; sandbox");
  response.setHeader("Cache-Control", "no-store");
  if (request.method != "GET" && request.method != "HEAD") {
    response.status = 405;
    return response;
  }
  if (token.empty()) return notFound(std::move(response));
  const std::string prefix = "/" + token + "/";
  if (!request.path.starts_with(prefix)) return notFound(std::move(response));
  // The rest is the file's path below the folder. On this system "/" is the
  // only separator; a backslash is an ordinary character of a name.
  const std::string relative = request.path.substr(prefix.size());
  const std::string_view contentType = contentTypeFor(extensionOf(relative));
  if (contentType.empty() || !localPath(relative)) return notFound(std::move(response));

  // From here on every look-up goes through the confined handle; the handle
  // and, unless the body keeps it, the file are closed when they go out of
  // scope. The entry is opened without blocking and without becoming a
  // controlling terminal, and its kind and size are checked on the
  // descriptor itself: a named pipe cannot hang the request, and an entry
  // swapped after an earlier look-up could not slip through. A look-up of
  // the attributes before the open would cost a second path walk per
  // request and decide nothing the descriptor does not.
  Result<ConfinedDir> root = ConfinedDir::open(folder);
  if (!root) return notFound(std::move(response));
  Result<UniqueFd> file = root->openRead(relative);
  if (!file) return notFound(std::move(response));
  struct stat opened {};
  if (::fstat(file->get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_size > kMaxAssetSize)
    return notFound(std::move(response));

  const FileContent content{
      .file = std::make_shared<UniqueFd>(std::move(*file)),
      .size = opened.st_size,
      .modified = opened.st_mtim.tv_sec,
      .contentType = contentType,
  };
  serveContent(request, content, response);
  return response;
}

}  // namespace

SchemeResponse serveAssetRequest(const SchemeRequest& request, const std::string& folder, const std::string& token) {
  SchemeResponse response = answer(request, folder, token);
  // A HEAD answer describes the body it would have had but carries none.
  if (request.method == "HEAD") response.body.clear();
  return response;
}

}  // namespace ombrel
