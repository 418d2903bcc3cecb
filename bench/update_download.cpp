// Measures downloading, hashing and verifying a 200 MB update package from
// a local HTTP server against `curl -o` followed by `sha256sum` of the same
// file from the same server, in the same run, and prints both, their ratio
// and how much the process's peak memory grew during our download. The
// server is Python's http.server on 127.0.0.1, serving from disk.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "common/cancel.h"
#include "signing.h"
#include "updater/download.h"
#include "updater/http_fetch.h"

// POSIX leaves it to the program to declare this; it hands our environment on to the spawned
// server.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A field of /proc/self/status in kB.
long statusKb(const char* field) {
  // `field` includes its colon, as in "VmRSS:". The number is parsed from one character past it,
  // atol skipping any further blanks, and -1 means the field was not found.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size() + 1);
  return -1;
}

// Sets the peak resident size back to the current one.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace

int main() {
  constexpr size_t kSize = 200'000'000;
  fs::path dir = fs::temp_directory_path() / ("ombrel-bench-download-" + std::to_string(::getpid()));
  fs::create_directories(dir / "served");
  {
    // The fixed seed gives the same package in each run. The enclosing block closes the stream at
    // its end, so the whole package is written before it is signed and served.
    std::mt19937_64 rng(11);
    std::string block(1 << 20, '\0');
    std::ofstream out(dir / "served/package.tar.gz", std::ios::binary);
    for (size_t written = 0; written < kSize;) {
      // The block length is a multiple of 8, so these steps fill it completely.
      for (size_t i = 0; i + 8 <= block.size(); i += 8) {
        uint64_t v = rng();
        std::memcpy(block.data() + i, &v, 8);
      }
      // The last block is cut to size: 200,000,000 bytes take 190 full blocks of 1 MiB and one of
      // 770,560 bytes.
      size_t n = std::min(block.size(), kSize - written);
      out.write(block.data(), static_cast<std::streamsize>(n));
      written += n;
    }
  }
  // Must come before signFile, which reads the secret key from the path given here.
  auto publicKey = ombrel::release::makeKeyPair((dir / "secret.key").string());
  auto signature = ombrel::release::signFile((dir / "secret.key").string(), (dir / "served/package.tar.gz").string());
  if (!publicKey || !signature) {
    std::fprintf(stderr, "cannot sign the package\n");
    return 1;
  }

  // Derived from the process id so that benchmarks running side by side rarely collide: process
  // 12345 gets port 32345, and the result stays within 20000 to 39999.
  const std::string port = std::to_string(20000 + ::getpid() % 20000);
  const std::string served = (dir / "served").string();
  std::vector<std::string> command = {"/usr/bin/python3", "-m",          "http.server", "--bind",
                                      "127.0.0.1",        "--directory", served,        port};
  std::vector<char*> argv;
  // These pointers lead into the strings of `command`, which must stay unchanged until the server
  // is spawned. posix_spawn does no PATH search, hence the absolute program path.
  for (auto& part : command) argv.push_back(part.data());
  argv.push_back(nullptr);
  pid_t server = 0;
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  // Discards the server's output and its log of requests, which would otherwise mix with the
  // figures.
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  if (posix_spawn(&server, argv[0], &quiet, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start the server\n");
    return 1;
  }
  const std::string url = "http://127.0.0.1:" + port + "/package.tar.gz";
  // Waits until the server answers, trying up to 100 times with 100 ms between tries. If it never
  // does, the loop just ends and the download below reports the error.
  for (int i = 0; i < 100 && std::system(("curl -sf -o /dev/null -r 0-0 " + url).c_str()) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

  auto key = ombrel::updater::decodePublicKey(*publicKey);
  ombrel::updater::FeedPackage package{url, static_cast<int64_t>(kSize), signature->signature};
  double ours = 1e9, theirs = 1e9;
  long growthKb = 0;
  // Both sides take turns within a run, so a change in the machine's load touches both, and the
  // best time of each is kept.
  for (int run = 0; run < 3; ++run) {
    fs::remove(dir / "ours");
    // Taken before the reset, as the level from which the new peak is measured.
    long before = statusKb("VmRSS:");
    resetPeak();
    auto start = Clock::now();
    auto cancel = ombrel::Cancellation::create();
    auto downloaded =
        ombrel::updater::downloadPackage(ombrel::updater::httpFetch(ombrel::updater::userAgent("bench"), cancel),
                                         package, *key, (dir / "ours").string(), [](int64_t, int64_t) {});
    ours = std::min(ours, seconds(Clock::now() - start));
    // Times keep their lowest value but memory its highest, so the growth printed is the worst of
    // the three runs.
    growthKb = std::max(growthKb, statusKb("VmHWM:") - before);
    if (!downloaded) {
      std::fprintf(stderr, "%s\n", downloaded.error().text().c_str());
      return 1;
    }
    fs::remove(dir / "theirs");
    // The && lets the exit status cover both commands: a failed curl skips the hashing and ends
    // the benchmark.
    std::string baseline = "curl -sf -o " + (dir / "theirs").string() + " " + url + " && sha256sum " +
                           (dir / "theirs").string() + " > /dev/null";
    start = Clock::now();
    if (std::system(baseline.c_str()) != 0) return 1;
    theirs = std::min(theirs, seconds(Clock::now() - start));
  }
  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);

  std::printf("download, hash and verify 200 MB:   %.3f s\n", ours);
  std::printf("curl -o and sha256sum of the same:  %.3f s\n", theirs);
  std::printf("ratio: %.2f\n", ours / theirs);
  std::printf("peak memory growth during the download: %.1f MiB\n", growthKb / 1024.0);
  fs::remove_all(dir);
  return 0;
}
