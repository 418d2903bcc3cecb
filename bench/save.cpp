// Measures a whole save of a document of the largest size through
// Reader::Save against the fake shell (encoding in the file's own format,
// both read-backs of the conflict tests, the flushed write, the rename and
// the folder flush, and the reload of the saved file) against writing and
// flushing the same bytes once, in the same folder in the same run. Prints
// both and their ratio; the target is a ratio of at most 4.
//
// The target is measured without a window: publishing hands the document
// to the page, and the fake window's way of doing so (a JSON copy of the
// whole text, kept for the tests) says nothing about the save. A second
// run with the fake window shows that cost separately.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/document.h"
#include "reader/reader.h"
#include "shell/fake/fake_shell.h"

namespace {

using Clock = std::chrono::steady_clock;

// Mixed Chinese and English Markdown with line feeds, whose CRLF form
// stays just under the size limit.
std::string sampleText() {
  const char* lines[] = {
      "## 第 {n} 节：保存与载入",
      "澄页保存时先比较磁盘上的文件，then writes a temporary file beside it and renames it into place.",
      "- 列表项目 with `inline code` and **粗体文字**，以及一个[链接](other.md#part)。",
      "The quick brown fox jumps over the lazy dog; 敏捷的棕色狐狸跳过了懒狗。",
      "",
  };
  std::string text;
  size_t encoded = 0;
  for (int n = 0;; ++n) {
    for (std::string line : lines) {
      if (auto at = line.find("{n}"); at != std::string::npos) line.replace(at, 3, std::to_string(n));
      if (encoded + line.size() + 2 > ombrel::kMaxDocumentBytes) return text;
      text += line + "\n";
      encoded += line.size() + 2;
    }
  }
}

// The least a safe save has to do: write the bytes and flush them.
void writeAndFlush(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  if (::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) std::abort();
  if (::fsync(fd) != 0) std::abort();
  ::close(fd);
}

template <typename F>
double milliseconds(F&& run) {
  const auto start = Clock::now();
  run();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Figures {
  double baseline = 0;
  double save = 0;
  bool ok = true;
};

// Saves `kRuns` times, alternating two edited texts, and writes the
// baseline before each save, so that both see the same load on a shared
// machine. With `window`, every published document also goes to the fake
// window, which converts it to JSON and keeps it.
Figures measure(const std::string& path, const std::string& baselinePath, const std::string& encoded,
                const std::string (&edited)[2], int runs, bool window) {
  Figures figures;
  std::vector<double> saves, baselines;
  ombrel::shell::FakeShell shell;
  ombrel::Reader reader(shell);
  if (window) reader.ready();
  auto opened = reader.openPath(path);
  if (!opened || !*opened) return {0, 0, false};
  int64_t revision = (*opened)->revision;
  writeAndFlush(baselinePath, encoded);
  for (int i = 0; i < runs; ++i) {
    baselines.push_back(milliseconds([&] { writeAndFlush(baselinePath, encoded); }));
    ombrel::Result<ombrel::DocumentPtr> saved;
    saves.push_back(milliseconds([&] { saved = reader.Save(nullptr, edited[i % 2], revision, false); }));
    if (!saved || !*saved || (*saved)->markdown != edited[i % 2]) {
      std::fprintf(stderr, "save failed: %s\n", saved ? "no document" : saved.error().text().c_str());
      figures.ok = false;
      break;
    }
    revision = (*saved)->revision;
  }
  reader.close();
  shell.joinTasks();
  if (!figures.ok) return figures;
  figures.baseline = median(baselines);
  figures.save = median(saves);
  return figures;
}

}  // namespace

int main() {
  char folder[] = "/tmp/ombrel-bench-XXXXXX";
  if (!::mkdtemp(folder)) return 1;
  const std::string path = std::string(folder) + "/sample.md";
  const std::string baselinePath = std::string(folder) + "/baseline.md";

  // The file on disk uses CRLF, so every save converts the editor's line feeds.
  const std::string text = sampleText();
  std::string edited[2] = {text, text};
  edited[0].back() = '.';
  edited[1].back() = ',';
  ombrel::Document crlf;
  crlf.lineEnding = "\r\n";
  const std::string encoded = ombrel::encodeDocument(edited[0], &crlf);
  std::ofstream(path, std::ios::binary) << ombrel::encodeDocument(text, &crlf);
  std::printf("document: %zu bytes of text, %zu bytes on disk with CRLF\n", text.size(), encoded.size());

  constexpr int kRuns = 15;
  const Figures quiet = measure(path, baselinePath, encoded, edited, kRuns, false);
  const Figures shown = measure(path, baselinePath, encoded, edited, kRuns, true);
  std::filesystem::remove_all(folder);
  if (!quiet.ok || !shown.ok) return 1;

  std::printf("median of %d runs each:\n", kRuns);
  std::printf("  write + fsync once:                   %8.3f ms\n", quiet.baseline);
  std::printf("  Reader::Save:                         %8.3f ms\n", quiet.save);
  const double ratio = quiet.save / quiet.baseline;
  std::printf("  ratio: %.2fx (target at most 4x: %s)\n", ratio, ratio <= 4.0 ? "met" : "missed");
  std::printf("with a fake window that copies and keeps every published document:\n");
  std::printf("  write + fsync once:                   %8.3f ms\n", shown.baseline);
  std::printf("  Reader::Save and publishing:          %8.3f ms\n", shown.save);
  std::printf("  ratio: %.2fx (the page's copy is the shell's cost, not the save's)\n", shown.save / shown.baseline);
  return 0;
}
