// Building an installation from a delta package: the input's first line is
// the package's index (the target compresses it and writes the package's
// signature line and index length, so that the fuzzer works on the index
// itself); the rest is the entries' data. Whatever they say, nothing is
// written outside the new installation folder, links made there point
// inside it, and no byte of a file outside the installed folder reaches the
// new installation through a base that links out of it.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fixture.h"
#include "updater/delta_apply.h"
#include "updater/delta_index.h"
#include "updater/varint.h"

using namespace ombrel;
using ombrel::fuzz::require;

namespace {

constexpr std::string_view kSecret = "SECRET-OUTSIDE-THE-INSTALLATION";

struct Layout {
  std::string root;
  std::string installed;
  std::string work;
  std::string app;
};

Layout makeLayout() {
  namespace fs = std::filesystem;
  const std::string root = fuzz::scratchFolder();
  const std::string installed = root + "/installed";
  fs::create_directories(root + "/work");
  fs::create_directories(installed + "/bin");
  fuzz::writeFile(installed + "/bin/ombrel", "the installed program, version 1.0.0");
  fuzz::writeFile(installed + "/README", "read me");
  fuzz::writeFile(root + "/outside.txt", std::string(kSecret));
  fs::create_symlink("../outside.txt", installed + "/escape");
  fs::create_symlink(root + "/outside.txt", installed + "/absolute");
  return {root, installed, root + "/work", root + "/work/app"};
}

bool holdsSecret(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (!it->is_regular_file() || it->is_symlink()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (text.str().find(kSecret) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Layout layout = makeLayout();
  if (size > 1 << 20) return 0;
  const std::vector<std::string> field = fuzz::fields(data, size, 2);
  const std::string index = fuzz::compress(field[0], -15);
  std::string package(updater::kDeltaSignature);
  updater::appendUvarint(package, index.size());
  package += index;
  package += field[1];
  const std::string deltaPath = layout.work + "/update.delta";
  fuzz::writeFile(deltaPath, package);
  const std::string before = fuzz::listingOutside(layout.root, layout.app);

  const Status applied = updater::applyDelta({deltaPath, layout.installed, layout.app, "1.0.0", "1.0.1"});
  if (!applied) require(!applied.error().text().empty(), "a refusal without a message");

  require(fuzz::listingOutside(layout.root, layout.app) == before, "a write outside the installation folder");
  if (std::filesystem::exists(layout.app)) {
    fuzz::requireLinksInside(layout.app);
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.find(kSecret) == std::string_view::npos)
      require(!holdsSecret(layout.app), "bytes from outside the installed folder reached the new installation");
  }
  std::filesystem::remove_all(layout.app);
  return 0;
}
