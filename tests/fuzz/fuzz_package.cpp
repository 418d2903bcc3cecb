// Unpacking a full update package: the input is the tar archive (the
// target compresses it, so that the fuzzer works on the archive's own
// structure). Whatever it holds, nothing is written outside the new
// installation folder, every link made there points inside it, and a
// refusal carries a message.
#include <filesystem>

#include "fixture.h"
#include "updater/extract.h"

using namespace ombrel;
using ombrel::fuzz::require;

namespace {

struct Layout {
  std::string root;
  std::string work;
  std::string app;
};

Layout makeLayout() {
  namespace fs = std::filesystem;
  const std::string root = fuzz::scratchFolder();
  fs::create_directories(root + "/work");
  fs::create_directories(root + "/installed/bin");
  fuzz::writeFile(root + "/installed/bin/ombrel", "the installed program");
  fuzz::writeFile(root + "/outside.txt", "left alone");
  return {root, root + "/work", root + "/work/app"};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Layout layout = makeLayout();
  if (size > 1 << 20) return 0;
  const std::string_view archive(reinterpret_cast<const char*>(data), size);
  fuzz::writeFile(layout.work + "/update.tar.gz", fuzz::compress(archive, 15 + 16));
  const std::string before = fuzz::listingOutside(layout.root, layout.app);

  const Status extracted = updater::extractPackage(layout.work + "/update.tar.gz", layout.app);
  if (!extracted) require(!extracted.error().text().empty(), "a refusal without a message");

  require(fuzz::listingOutside(layout.root, layout.app) == before, "a write outside the installation folder");
  if (std::filesystem::exists(layout.app)) fuzz::requireLinksInside(layout.app);
  std::filesystem::remove_all(layout.app);
  return 0;
}
