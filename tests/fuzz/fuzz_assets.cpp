// The asset scheme's request handling against a fixed folder: method, path,
// Range, If-Modified-Since and If-Unmodified-Since come from the input. No
// byte from outside the folder is ever served, nothing but an image of the
// content-type table is served, and what is served agrees with the answer's
// status and headers.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <utility>

#include "assets/serve.h"
#include "fixture.h"

using namespace ombrel;
using ombrel::fuzz::require;

namespace {

constexpr const char* kToken = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Built once by makeLayout and then only read, so each input meets the same folder.
struct Layout {
  std::string folder;
  // Files are known by device and inode, so one reached through a link or another spelling of its
  // path still matches.
  std::set<std::pair<dev_t, ino_t>> servable;  // files inside the folder
};

Layout makeLayout() {
  namespace fs = std::filesystem;
  const std::string outer = fuzz::scratchFolder();
  const std::string folder = outer + "/site";
  fs::create_directories(folder + "/img");
  // A folder with an image's name, so the extension alone does not make an entry a file.
  fs::create_directories(folder + "/shots.png");
  fuzz::writeFile(outer + "/secret.png", "SECRET-BYTES-OUTSIDE");
  fuzz::writeFile(folder + "/a.png", std::string(1000, 'a'));
  fuzz::writeFile(folder + "/img/b.JPG", "0123456789");
  fuzz::writeFile(folder + "/.hidden.gif", "GIF89a");
  fuzz::writeFile(folder + "/empty.svg", "");
  fuzz::writeFile(folder + "/notes.txt", "not an image");
  // The first two links lead to the secret file beside the folder, one relative and one absolute.
  // The next two stay inside and end at a.png.
  fs::create_symlink("../secret.png", folder + "/out.png");
  fs::create_symlink(outer + "/secret.png", folder + "/absolute.png");
  fs::create_symlink("a.png", folder + "/in.png");
  fs::create_symlink("../a.png", folder + "/img/up.png");
  // mkfifo fails if the name exists, so this function needs a fresh folder and must run only once
  // per process.
  require(::mkfifo((folder + "/pipe.png").c_str(), 0600) == 0, "cannot make the named pipe");
  Layout layout{folder, {}};
  // notes.txt is left out, so serving it fails the identity check. in.png and img/up.png need no
  // entry because stat gives them a.png's inode.
  for (const char* name : {"a.png", "img/b.JPG", ".hidden.gif", "empty.svg"}) {
    struct stat st {};
    require(::stat((folder + "/" + name).c_str(), &st) == 0, "cannot look up a fixture file");
    layout.servable.insert({st.st_dev, st.st_ino});
  }
  return layout;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Layout layout = makeLayout();
  // The fields are method, path, Range, If-Modified-Since and If-Unmodified-Since.
  // "GET\na.png\nbytes=0-9" asks for a.png below the token with a Range and neither date header.
  const std::vector<std::string> field = fuzz::fields(data, size, 5);
  shell::SchemeRequest request;
  request.method = field[0];
  // A path that starts with "!" is taken as it is; any other goes below the token.
  request.path = field[1].starts_with('!') ? field[1].substr(1) : "/" + std::string(kToken) + "/" + field[1];
  request.url = "localasset:" + request.path;
  // An empty field leaves its header out instead of sending it with an empty value.
  if (!field[2].empty()) request.headers.emplace_back("Range", field[2]);
  if (!field[3].empty()) request.headers.emplace_back("If-Modified-Since", field[3]);
  if (!field[4].empty()) request.headers.emplace_back("If-Unmodified-Since", field[4]);

  const shell::SchemeResponse response = serveAssetRequest(request, layout.folder, kToken);
  require(response.header("X-Content-Type-Options") == "nosniff", "an answer without nosniff");
  require(response.header("Cache-Control") == "no-store", "an answer without no-store");
  const std::set<int> statuses = {200, 206, 304, 404, 405, 412, 416};
  require(statuses.contains(response.status), "an unexpected status");
  // The comparison is exact, so "get" and an empty method must also be answered with 405.
  if (request.method != "GET" && request.method != "HEAD") require(response.status == 405, "another method served");

  bool servedFile = false;
  for (const shell::BodyPart& part : response.body) {
    // Covers bytes carried in memory, by looking for the marker in secret.png. Parts backed by a
    // file are judged by identity below.
    require(part.bytes.find("SECRET") == std::string::npos, "bytes from outside the folder in the body");
    if (!part.file) continue;
    servedFile = true;
    struct stat opened {};
    // fstat asks about the descriptor that was opened, so the result does not depend on what a
    // path names now.
    require(part.file->get() >= 0 && ::fstat(part.file->get(), &opened) == 0, "a body part with a closed file");
    require(layout.servable.contains({opened.st_dev, opened.st_ino}), "a file from outside the folder was served");
    // The range may end exactly at the file's end: for the 1000 bytes of a.png, offset 990 with
    // length 10 passes and length 11 fails.
    require(part.offset >= 0 && part.length >= 0 && part.offset + part.length <= opened.st_size,
            "a body part beyond the file's end");
  }
  if (servedFile) require(response.status == 200 || response.status == 206, "a file served with another status");
  if (request.method == "HEAD") require(response.body.empty(), "a body for HEAD");
  // HEAD is excluded because its body must be empty, so the body gives no length to compare with
  // the header.
  if (request.method == "GET" && (response.status == 200 || response.status == 206)) {
    const std::string length = response.header("Content-Length");
    require(length == std::to_string(response.bodyLength()), "Content-Length differs from the body");
    require(!response.header("Content-Type").empty(), "a file served without a content type");
  }
  return 0;
}
