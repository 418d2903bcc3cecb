// Measures decoding a document of the largest size against merely reading
// its bytes into memory, on the same file in the same run, and prints both
// and their ratio; the target is a ratio of at most 3.
//
// Both are measured twice: with memory the allocator keeps between runs
// (the cost of the work itself), and with every large buffer freshly mapped
// from the system (the cost of a first load, page faults included).
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "document/document.h"

namespace {

using Clock = std::chrono::steady_clock;

// Mixed Chinese and English Markdown with CRLF line endings, just under
// the size limit.
std::string sampleDocument() {
  const char* lines[] = {
      "## 第 {n} 节：阅读与编辑",
      "澄页是一个安静的本地 Markdown 阅读器，the rendered view sits beside a plain-text editor.",
      "- 列表项目 with `inline code` and **粗体文字**，以及一个[链接](other.md#part)。",
      "The quick brown fox jumps over the lazy dog; 敏捷的棕色狐狸跳过了懒狗。",
      "",
      "> 引用：保存从不丢失文本，files are replaced atomically in their own line-ending style.",
      "```cpp",
      "int main() { return 0; }  // 代码块",
      "```",
      "| 列 | Column |",
      "|---|---|",
      "| 数据 | data 42 |",
  };
  std::string text;
  text.reserve(ombrel::kMaxDocumentBytes);
  for (int n = 0;; ++n) {
    for (std::string line : lines) {
      if (auto at = line.find("{n}"); at != std::string::npos) line.replace(at, 3, std::to_string(n));
      line += "\r\n";
      if (text.size() + line.size() > ombrel::kMaxDocumentBytes) return text;
      text += line;
    }
  }
}

// Opening, measuring and reading the whole file with plain read() into a
// new buffer: the least any decoder has to do.
size_t readPlain(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  struct stat st {};
  if (::fstat(fd, &st) != 0) std::abort();
  std::unique_ptr<char[]> buffer(new char[size_t(st.st_size) + 1]);
  size_t length = 0;
  for (;;) {
    ssize_t got = ::read(fd, buffer.get() + length, size_t(st.st_size) + 1 - length);
    if (got < 0) std::abort();
    if (got == 0) break;
    length += size_t(got);
  }
  ::close(fd);
  return length + size_t(buffer[0]);
}

template <typename F>
double milliseconds(F&& run) {
  const auto start = Clock::now();
  run();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Figures {
  double plain = 1e300;
  double decode = 1e300;
  bool decoded = true;
};

// The best of `runs` of each, alternating, so that both see the same load
// on a shared machine and the same state of the caches.
Figures measure(const std::string& path, int runs) {
  Figures figures;
  volatile size_t sink = 0;
  sink = sink + readPlain(path);
  for (int i = 0; i < runs; ++i) {
    figures.plain = std::min(figures.plain, milliseconds([&] { sink = sink + readPlain(path); }));
    figures.decode = std::min(figures.decode, milliseconds([&] {
                                auto document = ombrel::readDocument(path);
                                figures.decoded = figures.decoded && document && document->lineEnding == "\r\n";
                                sink = sink + (document ? document->markdown.size() : 0);
                              }));
  }
  return figures;
}

bool report(const char* label, const Figures& figures, int runs) {
  const double ratio = figures.decode / figures.plain;
  std::printf("%s (best of %d):\n", label, runs);
  std::printf("  plain read():  %8.3f ms\n", figures.plain);
  std::printf("  readDocument:  %8.3f ms\n", figures.decode);
  std::printf("  ratio: %.2fx (target at most 3x: %s)\n", ratio, ratio <= 3.0 ? "met" : "missed");
  return figures.decoded;
}

}  // namespace

int main() {
  char folder[] = "/tmp/ombrel-bench-XXXXXX";
  if (!::mkdtemp(folder)) return 1;
  const std::string path = std::string(folder) + "/sample.md";
  const std::string text = sampleDocument();
  std::ofstream(path, std::ios::binary) << text;
  std::printf("document: %zu bytes, CRLF line endings, mixed Chinese and English\n", text.size());

  // Map every large buffer afresh and unmap it when freed.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  constexpr int kFreshRuns = 10;
  const Figures fresh = measure(path, kFreshRuns);
  // Then keep large buffers in the heap and never give them back.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  constexpr int kKeptRuns = 50;
  const Figures kept = measure(path, kKeptRuns);

  std::filesystem::remove_all(folder);
  const bool ok =
      report("memory kept by the allocator", kept, kKeptRuns) & report("memory freshly mapped", fresh, kFreshRuns);
  if (!ok) {
    std::fprintf(stderr, "the sample document failed to decode\n");
    return 1;
  }
  return 0;
}
