// Measures the asset handler against reading the same files directly:
// 200 images of 50 KB served through serveAssetRequest, each body's file
// slices read in full as the shell streams them, against open+read+close of
// each file. Then one 20 MiB image served through a fixed 64 KiB buffer,
// reporting how much the peak resident size grew.
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/serve.h"

namespace fs = std::filesystem;
using ombrel::shell::SchemeRequest;
using ombrel::shell::SchemeResponse;

namespace {

// The times reported are the fastest of `kRounds` rounds, and one round goes through all `kImages`
// files once.
constexpr int kImages = 200;
// Smaller than the 64 KiB read buffer, so one pread normally drains a served image, while
// readDirect needs a second read to see the end of the file.
constexpr size_t kImageSize = 50 * 1000;
constexpr int kRounds = 30;
// Each request path starts with this token and the handler is given the same one, so the two stay
// alike.
const std::string kToken = "BENCHMARKTOKENABCDEFGHIJKL";

std::string imageName(int i) { return fmt::format("img{:03}.png", i); }

// Fills the file from a small generator whose 32-bit arithmetic wraps around, so a seed always
// yields the same bytes. The content is no real image; only the name ends in .png.
void writeFile(const fs::path& path, size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    seed = seed * 1664525u + 1013904223u;
    // The top byte is used because the low bits of such a generator repeat after short periods.
    c = static_cast<char>(seed >> 24);
  }
  // The temporary stream is closed at the end of this statement, so the bytes have left the
  // program before anything reads the file.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Adds one byte in every 64, which makes the result depend on what was read at little cost: 50,000
// bytes take 782 additions.
uint64_t sum(const char* data, size_t size) {
  uint64_t total = 0;
  for (size_t i = 0; i < size; i += 64) total += static_cast<unsigned char>(data[i]);
  return total;
}

// Reads every body part into `buffer` in chunks of the buffer's size.
uint64_t drain(const SchemeResponse& response, std::vector<char>& buffer) {
  uint64_t total = 0;
  for (const auto& part : response.body) {
    // A part without a file carries its bytes in memory, so there is nothing to read.
    if (!part.file) {
      total += sum(part.bytes.data(), part.bytes.size());
      continue;
    }
    off_t done = 0;
    while (done < part.length) {
      // Limited to what is left of the slice, so a read never runs past its end into bytes the
      // response does not include.
      size_t want = static_cast<size_t>(std::min<off_t>(part.length - done, static_cast<off_t>(buffer.size())));
      ssize_t got = ::pread(part.file->get(), buffer.data(), want, part.offset + done);
      // Zero means the file ended before the slice did; going on would loop forever, since `done`
      // would no longer grow.
      if (got <= 0) std::abort();
      total += sum(buffer.data(), static_cast<size_t>(got));
      done += got;
    }
  }
  return total;
}

// The baseline: reads until read() returns 0, and aborts on failure so that a broken run yields no
// figure.
uint64_t readDirect(const fs::path& path, std::vector<char>& buffer) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  uint64_t total = 0;
  for (;;) {
    ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) std::abort();
    if (got == 0) break;
    total += sum(buffer.data(), static_cast<size_t>(got));
  }
  ::close(fd);
  return total;
}

// Finds the VmHWM line and parses the number after its six-character label; strtol skips the
// blanks before it and stops at the unit. Gives -1 when there is no such line.
long peakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// Lets the peak resident size start again from the current size.
bool resetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  // Without the flush a refused write would show only when the stream is destroyed, after the
  // result was taken.
  clear.flush();
  return static_cast<bool>(clear);
}

// Keeps the fastest round, since interruptions by other work can only add time.
template <typename F>
double bestMilliseconds(F&& round) {
  double best = 1e300;
  for (int r = 0; r < kRounds; ++r) {
    auto start = std::chrono::steady_clock::now();
    round();
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

}  // namespace

int main() {
  // mkdtemp replaces the six X characters in place, so the name has to sit in a writable string,
  // and `root` is taken only afterwards.
  std::string scratch = (fs::temp_directory_path() / "ombrel-bench-assets-XXXXXX").string();
  if (!::mkdtemp(scratch.data())) return 1;
  const fs::path root = scratch;

  // The large image first, before the rest of the run raises the peak.
  constexpr off_t kLarge = ombrel::kMaxAssetSize;
  writeFile(root / "large.png", static_cast<size_t>(kLarge), 7);
  {
    std::vector<char> buffer(64 * 1024);
    // The buffer is already allocated and zeroed here, so it counts towards the starting size and
    // not towards the growth.
    const bool reset = resetPeak();
    const long before = peakResidentKiB();
    SchemeResponse response =
        ombrel::serveAssetRequest(SchemeRequest{.method = "GET", .path = "/" + kToken + "/large.png"}, root, kToken);
    if (response.status != 200 || response.bodyLength() != kLarge) return 1;
    volatile uint64_t checksum = drain(response, buffer);
    (void)checksum;
    const long after = peakResidentKiB();
    fmt::print(
        "20 MiB image: {} bytes streamed through a 64 KiB buffer; peak resident {} KiB -> {} KiB, growth {} KiB{}\n",
        kLarge, before, after, after - before, reset ? "" : " (peak could not be reset)");
  }

  for (int i = 0; i < kImages; ++i) writeFile(root / imageName(i), kImageSize, static_cast<uint32_t>(i));
  std::vector<std::string> paths;
  for (int i = 0; i < kImages; ++i) paths.push_back("/" + kToken + "/" + imageName(i));
  std::vector<char> buffer(64 * 1024);
  // Writing each total to a volatile makes it an observable result, so the summing cannot be
  // optimised away.
  volatile uint64_t sink = 0;

  auto direct = [&] {
    uint64_t total = 0;
    for (int i = 0; i < kImages; ++i) total += readDirect(root / imageName(i), buffer);
    sink = sink + total;
  };
  auto served = [&] {
    uint64_t total = 0;
    for (const std::string& path : paths) {
      SchemeResponse response = ombrel::serveAssetRequest(SchemeRequest{.method = "GET", .path = path}, root, kToken);
      if (response.status != 200) std::abort();
      total += drain(response, buffer);
    }
    sink = sink + total;
  };
  direct();
  served();  // both warm the page cache
  const double directMs = bestMilliseconds(direct);
  const double servedMs = bestMilliseconds(served);
  fmt::print(
      "{} images of {} bytes, best of {} rounds: direct open+read+close {:.3f} ms, through the handler {:.3f} ms, "
      "ratio {:.2f}x (target <= 1.5x)\n",
      kImages, kImageSize, kRounds, directMs, servedMs, servedMs / directMs);

  fs::remove_all(root);
  return 0;
}
