// Measures applying a delta package whose one entry is a binary patch of a
// 32 MB program against Debian's bspatch applying its own patch between the
// same two files, in the same run, and prints both and their ratio. Ours
// also inflates three DEFLATE streams, checks the SHA-256 of the result and
// writes it through the confined installation tree. Needs /usr/bin/bsdiff
// and /usr/bin/bspatch (Debian package bsdiff).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "delta_writer.h"
#include "updater/delta_apply.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Program-like bytes: runs of small values with some noise, and a new
// version with scattered edits, insertions and shifted addresses.
std::pair<std::string, std::string> versions(size_t size) {
  std::mt19937 rng(7);
  std::string old(size, '\0');
  for (size_t i = 0; i < size; ++i) old[i] = static_cast<char>(rng() % 5 == 0 ? rng() : (i / 64) % 32);
  std::string updated = old;
  for (size_t at = 1000; at + 100 < updated.size(); at += 50000) {
    updated[at] ^= 0x11;
    updated[at + 40] = static_cast<char>(rng());
  }
  updated.insert(size / 3, std::string(4096, 'n'));
  updated.erase(size / 2, 2048);
  return {old, updated};
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main() {
  if (!fs::exists("/usr/bin/bsdiff") || !fs::exists("/usr/bin/bspatch")) {
    std::fprintf(stderr, "bsdiff and bspatch (Debian package bsdiff) are needed for the baseline\n");
    return 1;
  }
  fs::path dir = fs::temp_directory_path() / ("ombrel-bench-delta-" + std::to_string(::getpid()));
  auto [old, updated] = versions(32'000'000);
  write(dir / "old/ombrel", old);
  write(dir / "new/ombrel", updated);
  if (auto written = ombrel::release::writeDelta(
          {(dir / "old").string(), (dir / "new").string(), "1.0.0", "1.0.1", (dir / "update.delta").string()});
      !written) {
    std::fprintf(stderr, "%s\n", written.error().text().c_str());
    return 1;
  }
  std::string bsdiff = "bsdiff " + (dir / "old/ombrel").string() + " " + (dir / "new/ombrel").string() + " " +
                       (dir / "patch.bsdiff").string();
  if (std::system(bsdiff.c_str()) != 0) return 1;

  double ours = 1e9, theirs = 1e9;
  for (int run = 0; run < 3; ++run) {
    fs::remove_all(dir / "app");
    auto start = Clock::now();
    auto applied = ombrel::updater::applyDelta(
        {(dir / "update.delta").string(), (dir / "old").string(), (dir / "app").string(), "1.0.0", "1.0.1"});
    ours = std::min(ours, seconds(Clock::now() - start));
    if (!applied) {
      std::fprintf(stderr, "%s\n", applied.error().text().c_str());
      return 1;
    }
    std::string bspatch = "bspatch " + (dir / "old/ombrel").string() + " " + (dir / "bspatched").string() + " " +
                          (dir / "patch.bsdiff").string();
    start = Clock::now();
    if (std::system(bspatch.c_str()) != 0) return 1;
    theirs = std::min(theirs, seconds(Clock::now() - start));
  }
  std::printf("delta package: %.0f KB, bsdiff patch: %.0f KB\n", fs::file_size(dir / "update.delta") / 1e3,
              fs::file_size(dir / "patch.bsdiff") / 1e3);
  std::printf("apply delta (inflate, patch, SHA-256, write): %.3f s\n", ours);
  std::printf("bspatch (bzip2, patch, write):                %.3f s\n", theirs);
  std::printf("ratio: %.2f\n", ours / theirs);
  fs::remove_all(dir);
  return 0;
}
