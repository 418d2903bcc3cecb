// PDF export and printing against the scripted shell: the names offered
// and written, the print settings, a cancelled dialog, printed bytes that
// are not a PDF, failures of the file system that must leave an existing
// PDF as it was and no temporary file, and a second export while one runs.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>

#include "export/export.h"
#include "support/reader_fixture.h"
#include "support/scratch.h"

namespace ombrel {
namespace {

using shell::Json;
using testing::readFile;
using testing::Scratch;

constexpr const char* kPdf = "%PDF-1.5\n% a printed page\n%%EOF\n";
constexpr const char* kExportRunning = "正在导出 PDF，请等当前导出完成后再试";

// Every name in `folder`, hidden ones included, sorted.
std::vector<std::string> names(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) found.push_back(entry.path().filename());
  std::sort(found.begin(), found.end());
  return found;
}

mode_t permissionBits(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Runs `body` in a child process, as a user other than root when the tests
// run as root (so that folder permissions apply), and returns its exit
// status; the child reports a failed expectation as a status above 0.
int inChild(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
    ::_exit(body());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class ExportTest : public testing::ReaderFixture {
 protected:
  Result<Json> exportPDF(const std::string& name, bool landscape = false) {
    return shell.call("Reader.ExportPDF", Json::array({name, landscape}));
  }
  shell::FakeWindow& page() { return *shell.window(); }
};

TEST_F(ExportTest, OffersTheDocumentsNameAndWritesTheChosenPathWithPdfExtension) {
  const struct {
    std::string documentName;
    const char* offered;
    const char* chosen;
    const char* written;
  } cases[] = {
      {"notes.md", "notes.pdf", "notes.pdf", "notes.pdf"},
      {"README", "README.pdf", "report", "report.pdf"},
      {"guide.markdown", "guide.pdf", "x.PDF", "x.PDF"},
      {"a.b.md", "a.b.pdf", "x.txt", "x.txt.pdf"},
      {"docs/v1.2/guide.md", "guide.pdf", "v1.2", "v1.2.pdf"},
      {"docs\\notes.md", "notes.pdf", "notes.Pdf", "notes.Pdf"},
      {"dir.v2/notes", "notes.pdf", "notes", "notes.pdf"},
      {"笔记.md", "笔记.pdf", "笔记.pdf", "笔记.pdf"},
      // A name that leaves nothing to name the file after, or that holds
      // characters no file name can take.
      {".md", "未命名.pdf", "a.pdf", "a.pdf"},
      {"", "未命名.pdf", "b.pdf", "b.pdf"},
      {std::string("a\0b\n.md", 7), "ab.pdf", "c.pdf", "c.pdf"},
  };
  size_t dialogs = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.documentName);
    Scratch out;
    shell.answerSave(std::optional<std::string>(out / c.chosen));
    page().answerPrint(std::string(kPdf));
    auto exported = exportPDF(c.documentName);
    ASSERT_TRUE(exported) << exported.error().text();
    EXPECT_EQ(*exported, out / c.written);
    EXPECT_EQ(readFile(out / c.written), kPdf);
    EXPECT_EQ(names(out.path()), std::vector<std::string>{c.written});
    ASSERT_EQ(shell.saves().size(), ++dialogs);
    EXPECT_EQ(shell.saves().back().defaultName, c.offered);
  }
  const shell::SaveDialog dialog = shell.saves().front();
  EXPECT_EQ(dialog.title, "导出 PDF");
  EXPECT_EQ(dialog.buttonLabel, "导出");
  ASSERT_EQ(dialog.filters.size(), 1u);
  EXPECT_EQ(dialog.filters[0].name, "PDF");
  EXPECT_EQ(dialog.filters[0].extensions, std::vector<std::string>{"pdf"});
}

TEST_F(ExportTest, PrintsOnA4WithEqualMarginsInTheChosenOrientation) {
  Scratch out;
  for (bool landscape : {false, true}) {
    shell.answerSave(std::optional<std::string>(out / "doc.pdf"));
    page().answerPrint(std::string(kPdf));
    ASSERT_TRUE(exportPDF("doc.md", landscape));
  }
  auto prints = page().prints();
  ASSERT_EQ(prints.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(prints[i].landscape, i == 1);
    // The paper is given upright; the orientation turns it.
    EXPECT_DOUBLE_EQ(prints[i].paperWidth, 8.27);
    EXPECT_DOUBLE_EQ(prints[i].paperHeight, 11.69);
    for (double margin : {prints[i].marginTop, prints[i].marginRight, prints[i].marginBottom, prints[i].marginLeft})
      EXPECT_DOUBLE_EQ(margin, 0.55);
    EXPECT_TRUE(prints[i].printBackgrounds);
  }
}

TEST_F(ExportTest, ACancelledDialogPrintsAndWritesNothing) {
  Scratch out;
  for (auto answer : {std::optional<std::string>(), std::optional<std::string>("")}) {
    shell.answerSave(answer);
    auto exported = exportPDF("notes.md");
    ASSERT_TRUE(exported) << exported.error().text();
    EXPECT_EQ(*exported, "");
  }
  EXPECT_TRUE(page().prints().empty());
  EXPECT_TRUE(names(out.path()).empty());
}

TEST_F(ExportTest, FailuresOfTheDialogAndThePrintAreReturnedAndWriteNothing) {
  Scratch out;
  shell.answerSave(fail("dialog broke"));
  auto exported = exportPDF("notes.md");
  ASSERT_FALSE(exported);
  EXPECT_EQ(exported.error().text(), "dialog broke");
  EXPECT_TRUE(page().prints().empty());

  shell.answerSave(std::optional<std::string>(out / "notes.pdf"));
  page().answerPrint(fail("ovato: printing to PDF: the engine gave up"));
  exported = exportPDF("notes.md");
  ASSERT_FALSE(exported);
  EXPECT_EQ(exported.error().text(), "ovato: printing to PDF: the engine gave up");
  EXPECT_TRUE(names(out.path()).empty());
}

TEST_F(ExportTest, BytesThatAreNotAPdfAreRefusedAndNothingIsCreatedOrReplaced) {
  for (std::string printed :
       {std::string(), std::string("%PDF"), std::string("<html>%PDF-1.4"), std::string("%pdf-1.4 lower case")}) {
    SCOPED_TRACE(printed);
    Scratch out;
    std::string existing = out.write("old.pdf", "%PDF-1.4 the earlier export");
    for (const char* chosen : {"new.pdf", "old.pdf"}) {
      shell.answerSave(std::optional<std::string>(out / chosen));
      page().answerPrint(printed);
      auto exported = exportPDF("notes.md");
      ASSERT_FALSE(exported);
      EXPECT_EQ(exported.error().text(), "PDF 生成失败，未写入文件");
    }
    EXPECT_EQ(names(out.path()), std::vector<std::string>{"old.pdf"});
    EXPECT_EQ(readFile(existing), "%PDF-1.4 the earlier export");
  }
}

TEST_F(ExportTest, ReplacesAnExistingPdfWithAPrivateFile) {
  Scratch out;
  std::string existing = out.write("notes.pdf", "%PDF-1.4 the earlier export, longer than the new one");
  ASSERT_EQ(::chmod(existing.c_str(), 0644), 0);
  const mode_t old = ::umask(0);
  shell.answerSave(std::optional<std::string>(existing));
  page().answerPrint(std::string(kPdf));
  auto exported = exportPDF("notes.md");
  ::umask(old);
  ASSERT_TRUE(exported) << exported.error().text();
  EXPECT_EQ(readFile(existing), kPdf);
  // The written file has its own bits, none of the file it replaced.
  EXPECT_EQ(permissionBits(existing), 0600);
  EXPECT_EQ(names(out.path()), std::vector<std::string>{"notes.pdf"});
}

TEST_F(ExportTest, ATargetThatCannotBeAFileFailsAndLeavesNothingBehind) {
  Scratch out;
  out.mkdir("folder.pdf");
  out.write("folder.pdf/inside.txt", "kept");
  const struct {
    const char* name;
    std::string chosen;
    int code;
  } cases[] = {
      {"a folder", out / "folder.pdf", EISDIR},
      {"a folder that does not exist", out / "missing/notes.pdf", ENOENT},
      {"a path with a NUL byte", out / std::string("no\0tes.pdf", 10), EINVAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shell.answerSave(std::optional<std::string>(c.chosen));
    page().answerPrint(std::string(kPdf));
    auto exported = exportPDF("notes.md");
    ASSERT_FALSE(exported);
    // The system's own error, as it reports it.
    EXPECT_EQ(exported.error().text(), std::strerror(c.code));
    EXPECT_EQ(names(out.path()), std::vector<std::string>{"folder.pdf"});
    EXPECT_EQ(names(out / "folder.pdf"), std::vector<std::string>{"inside.txt"});
  }
}

TEST_F(ExportTest, ASecondExportWhileOneRunsIsRefusedWithoutASecondDialog) {
  Scratch out;
  Result<Json> second;
  // Once while the first export's dialog is open, once while it prints.
  shell.whileSaveDialogOpen([&] { second = exportPDF("notes.md"); });
  shell.answerSave(std::optional<std::string>(out / "first.pdf"));
  page().answerPrint(std::string(kPdf));
  ASSERT_TRUE(exportPDF("notes.md"));
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().text(), kExportRunning);

  page().whilePrinting([&] { second = exportPDF("notes.md"); });
  shell.answerSave(std::optional<std::string>(out / "second.pdf"));
  page().answerPrint(std::string(kPdf));
  ASSERT_TRUE(exportPDF("notes.md"));
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().text(), kExportRunning);

  EXPECT_EQ(shell.saves().size(), 2u);
  EXPECT_EQ(page().prints().size(), 2u);
  EXPECT_EQ(readFile(out / "first.pdf"), kPdf);
  EXPECT_EQ(readFile(out / "second.pdf"), kPdf);
  EXPECT_EQ(names(out.path()), (std::vector<std::string>{"first.pdf", "second.pdf"}));
  // Once one has ended, the next goes ahead.
  shell.answerSave(std::optional<std::string>());
  EXPECT_TRUE(exportPDF("notes.md"));
}

TEST_F(ExportTest, PrintingAsksThePageForItsPrintDialogAndWritesNothing) {
  auto printed = shell.call("Reader.PrintDocument");
  ASSERT_TRUE(printed) << printed.error().text();
  EXPECT_EQ(*printed, Json(nullptr));
  EXPECT_EQ(page().scripts(), std::vector<std::string>{"window.print()"});
  EXPECT_TRUE(shell.saves().empty());
  EXPECT_TRUE(page().prints().empty());
}

// --- Writing the file when the file system refuses ---

TEST(WritePdf, AFailingWriteOrRenameKeepsTheExistingPdfAndRemovesTheTemporary) {
  const struct {
    const char* name;
    // Prepares the folder (as the test's user) and returns the expected errno.
    std::function<int(Scratch&)> arrange;
    // Limits the child before it writes.
    std::function<void()> limit;
    bool needsRoot;
  } cases[] = {
      {"the folder cannot be written",
       [](Scratch& dir) {
         ::chmod(dir.path().c_str(), 0555);
         return EACCES;
       },
       nullptr, false},
      {"the write is cut short",
       [](Scratch& dir) {
         ::chmod(dir.path().c_str(), 0777);
         return EFBIG;
       },
       [] {
         ::signal(SIGXFSZ, SIG_IGN);
         struct rlimit limit {
           1000, 1000
         };
         ::setrlimit(RLIMIT_FSIZE, &limit);
       },
       false},
      // In a sticky folder only its owner may replace a file: the temporary
      // file is written and the rename itself is refused.
      {"the rename is refused",
       [](Scratch& dir) {
         ::chmod(dir.path().c_str(), 01777);
         return EPERM;
       },
       nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && ::geteuid() != 0) {
      // Another user's file is needed, which only root can arrange.
      continue;
    }
    Scratch dir;
    const std::string target = dir.write("notes.pdf", "%PDF-1.4 the earlier export");
    const int code = c.arrange(dir);
    const std::string bytes = "%PDF-1.7\n" + std::string(5000, 'x');
    const int status = inChild([&] {
      if (c.limit) c.limit();
      auto written = writePDF(target, bytes);
      if (written) return 1;
      if (written.error().text() != std::strerror(code)) return 2;
      return 0;
    });
    ::chmod(dir.path().c_str(), 0700);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(target), "%PDF-1.4 the earlier export");
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"notes.pdf"});
  }
}

}  // namespace
}  // namespace ombrel
