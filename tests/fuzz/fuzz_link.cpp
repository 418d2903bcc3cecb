// Link resolution for OpenRelative: whatever a document's link says, it
// reads only a regular Markdown file inside the permitted root, or it is
// refused with a message. The fixed folder holds the documents, a sub-
// folder, a folder and a named pipe with Markdown names, and links that
// lead inside and outside; beside it lies a file that must never be reached.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "document/document.h"
#include "fixture.h"

using namespace ombrel;
using ombrel::fuzz::require;

namespace {

struct Layout {
  std::string outer;   // holds the secret and the root
  std::string root;    // the document's folder
  std::string nested;  // a folder inside the root with a document of its own
};

Layout makeLayout() {
  namespace fs = std::filesystem;
  const std::string outer = fuzz::scratchFolder();
  const std::string root = outer + "/notes";
  const std::string nested = root + "/sub";
  fs::create_directories(nested);
  fs::create_directories(root + "/folder.md");
  fuzz::writeFile(outer + "/secret.md", "SECRET");
  fuzz::writeFile(root + "/doc.md", "# doc");
  fuzz::writeFile(root + "/other.md", "# other");
  fuzz::writeFile(root + "/a b.markdown", "# space");
  fuzz::writeFile(nested + "/inner.md", "# inner");
  fs::create_symlink("../secret.md", root + "/out.md");
  fs::create_symlink(outer + "/secret.md", root + "/absolute.md");
  fs::create_symlink("other.md", root + "/in.md");
  fs::create_symlink("../doc.md", nested + "/up.md");
  fs::create_symlink("missing.md", root + "/dangling.md");
  require(::mkfifo((root + "/pipe.md").c_str(), 0600) == 0, "cannot make the named pipe");
  return {outer, root, nested};
}

std::string realPath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool within(const std::string& folder, const std::string& path) { return path.starts_with(folder + "/"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Layout layout = makeLayout();
  if (size == 0) return 0;
  // The first byte picks the open document and the resource root.
  const bool fromNested = data[0] & 1;
  const std::string document = fromNested ? layout.nested + "/inner.md" : layout.root + "/doc.md";
  const std::string roots[] = {"", layout.root, layout.outer, layout.nested};
  const std::string& root = roots[(data[0] >> 1) % 4];
  const std::string_view link(reinterpret_cast<const char*>(data + 1), size - 1);

  Result<Document> target = relativeDocument(document, link, {root});
  if (!target) {
    require(!target.error().text().empty(), "a refusal without a message");
    return 0;
  }
  // The document's path is the file reached, links resolved.
  const std::string base = realPath(root.empty() ? (fromNested ? layout.nested : layout.root) : root);
  struct stat kind {};
  require(::stat(target->path.c_str(), &kind) == 0 && S_ISREG(kind.st_mode), "a link to no regular file");
  require(realPath(target->path) == target->path, "the document's path is not the file reached");
  require(within(base, target->path), "a link that resolves outside the root");
  // The file beside the document's folder lies inside only the widest root.
  if (root != layout.outer)
    require(target->path != realPath(layout.outer + "/secret.md"), "a link reached the file outside the folder");
  require(markdownExtension(target->path), "a link to a file that is not Markdown");
  return 0;
}
