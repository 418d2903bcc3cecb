// Every file the program writes, under a failure injected at each step of
// the atomic replacement (the folder's handle, the temporary's creation,
// each write, the permission bits, the flush, the close, the rename, the
// folder's flush), with a full disk and with an input/output error: the
// destination keeps its old content, no temporary file stays, the caller
// gets the message, and the draft of the unsaved text is kept.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "common/atomic_file.h"
#include "recovery/recovery.h"
#include "support/reader_fixture.h"
#include "support/scratch.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::readFile;

struct Fault {
  const char* name;
  AtomicStep step;
  // For writes: how many write calls store only part of their bytes before
  // the one that fails.
  int shortWritesFirst = 0;
  // The text the Save reports the failure with, before the system's error.
  const char* saveMessage;
};

const Fault kFaults[] = {
    {"opening the folder", AtomicStep::OpenFolder, 0, "无法创建临时文件："},
    {"creating the temporary", AtomicStep::Create, 0, "无法创建临时文件："},
    {"the first write", AtomicStep::Write, 0, "无法写入文档："},
    {"a later write after short ones", AtomicStep::Write, 2, "无法写入文档："},
    {"setting the permission bits", AtomicStep::Permissions, 0, "无法保留文件权限："},
    {"flushing the file", AtomicStep::Sync, 0, "无法同步文档："},
    {"closing the file", AtomicStep::Close, 0, "无法关闭临时文件："},
    {"the rename", AtomicStep::Rename, 0, "无法替换文档："},
};
const int kErrors[] = {ENOSPC, EIO};

// Fails one step of every replacement while it lives; counts how often the
// step was reached, so a test can tell that the fault was met.
class InjectedFault {
 public:
  InjectedFault(const Fault& fault, int error) {
    setAtomicFault([this, fault, error](AtomicStep step) {
      if (step != fault.step) return 0;
      ++reached_;
      if (step == AtomicStep::Write && reached_ <= fault.shortWritesFirst) return kShortWrite;
      return error;
    });
  }
  ~InjectedFault() { setAtomicFault({}); }
  int reached() const { return reached_; }

 private:
  int reached_ = 0;
};

// The temporary files in `folder`: every name of the writer's patterns.
std::vector<std::string> temporaries(const std::string& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    for (const char* prefix : {".ombrel-", ".recovery-", ".recent-", ".preferences-"})
      if (name.starts_with(prefix)) names.push_back(name);
  }
  return names;
}

std::string large(char tag) { return std::string(64 * 1024, tag) + "\n"; }

class FaultInjection : public testing::ReaderFixture {
 protected:
  FaultInjection() : ReaderFixture(false) {}
  std::string drafts() const { return data / "recovery"; }
};

TEST_F(FaultInjection, AFailedSaveKeepsTheFileTheDocumentAndTheDraftAndReportsTheStep) {
  const std::string path = dir.write("notes.md", "# old\n");
  DocumentPtr before = open(path);
  ASSERT_TRUE(before);
  const std::string unsaved = "# new\n" + large('n');
  reader.SetDirty(true);
  ASSERT_TRUE(reader.SyncRecovery(before->recoveryKey, "notes.md", unsaved, true));
  const std::string draftBefore = readFile(drafts() + "/" + before->recoveryKey + ".json");

  for (const Fault& fault : kFaults) {
    for (int error : kErrors) {
      SCOPED_TRACE(std::string(fault.name) + ": " + std::strerror(error));
      Result<DocumentPtr> saved = fail("not run");
      int reached = 0;
      {
        InjectedFault injected(fault, error);
        saved = reader.Save(shell.window(), unsaved, before->revision, false);
        reached = injected.reached();
      }
      EXPECT_GT(reached, fault.shortWritesFirst);
      ASSERT_FALSE(saved);
      EXPECT_EQ(saved.error().text(), std::string(fault.saveMessage) + std::strerror(error));
      EXPECT_EQ(saved.error().systemCode(), error);
      EXPECT_EQ(readFile(path), "# old\n");
      EXPECT_TRUE(temporaries(dir.path()).empty());
      // The Reader is as it was: same document, key and unsaved edits, and
      // the draft of the unsaved text is still there to recover.
      EXPECT_EQ(reader.Current(), before);
      EXPECT_EQ(reader.RecoveryKey(), before->recoveryKey);
      EXPECT_EQ(readFile(drafts() + "/" + before->recoveryKey + ".json"), draftBefore);
    }
  }
  // With the faults gone, the same save goes through.
  auto saved = reader.Save(shell.window(), unsaved, before->revision, false);
  ASSERT_TRUE(saved && *saved) << (saved ? "" : saved.error().text());
  EXPECT_EQ(readFile(path), unsaved);
}

TEST_F(FaultInjection, AFailedDraftWriteKeepsThePreviousDraftAndReportsTheSystemsError) {
  DocumentPtr doc = open(dir.write("notes.md", "text"));
  ASSERT_TRUE(doc);
  ASSERT_TRUE(reader.SyncRecovery(doc->recoveryKey, "notes.md", "first draft", true));
  const std::string file = drafts() + "/" + doc->recoveryKey + ".json";
  const std::string previous = readFile(file);

  for (const Fault& fault : kFaults) {
    for (int error : kErrors) {
      SCOPED_TRACE(std::string(fault.name) + ": " + std::strerror(error));
      InjectedFault injected(fault, error);
      Status synced = reader.SyncRecovery(doc->recoveryKey, "notes.md", large('d'), true);
      EXPECT_GT(injected.reached(), fault.shortWritesFirst);
      ASSERT_FALSE(synced);
      EXPECT_EQ(synced.error().text(), std::strerror(error));
      EXPECT_EQ(readFile(file), previous);
      EXPECT_TRUE(temporaries(drafts()).empty());
    }
  }
}

TEST_F(FaultInjection, AFailedRecentListWriteKeepsTheListAndNeitherFailsTheLoadNorLosesAnEntry) {
  const std::string first = dir.write("first.md", "1");
  const std::string second = dir.write("second.md", "2");
  open(first);
  open(second);
  const std::string list = data / "recent.json";
  const std::string previous = readFile(list);

  for (const Fault& fault : kFaults) {
    for (int error : kErrors) {
      SCOPED_TRACE(std::string(fault.name) + ": " + std::strerror(error));
      InjectedFault injected(fault, error);
      Status removed = reader.RemoveRecent(first);
      ASSERT_FALSE(removed);
      EXPECT_EQ(removed.error().text(), std::strerror(error));
      // A load records the document in the list; the failure only goes to the log.
      EXPECT_TRUE(open(first));
      EXPECT_EQ(readFile(list), previous);
      EXPECT_TRUE(temporaries(data.path()).empty());
    }
  }
}

TEST_F(FaultInjection, AFailedPreferencesWriteKeepsTheModeTheFileAndCreatesNoTray) {
  const std::string file = data / "preferences.json";
  const std::string previous = readFile(file);
  ASSERT_FALSE(reader.BackgroundMode());

  for (const Fault& fault : kFaults) {
    for (int error : kErrors) {
      SCOPED_TRACE(std::string(fault.name) + ": " + std::strerror(error));
      InjectedFault injected(fault, error);
      Status switched = reader.SetBackgroundMode(true);
      ASSERT_FALSE(switched);
      EXPECT_EQ(switched.error().text(), std::strerror(error));
      EXPECT_FALSE(reader.BackgroundMode());
      EXPECT_EQ(shell.traysShown(), 0u);
      EXPECT_EQ(readFile(file), previous);
      EXPECT_TRUE(temporaries(data.path()).empty());
    }
  }
}

// Once the rename is done the file is replaced; a folder that cannot be
// flushed afterwards does not turn that into a failure.
TEST_F(FaultInjection, AFolderThatCannotBeFlushedAfterTheRenameStillCountsAsSaved) {
  const std::string path = dir.write("notes.md", "old");
  DocumentPtr before = open(path);
  const Fault folderFlush{"flushing the folder", AtomicStep::SyncFolder, 0, ""};
  InjectedFault injected(folderFlush, EIO);
  auto saved = reader.Save(shell.window(), "new", before->revision, false);
  EXPECT_GT(injected.reached(), 0);
  ASSERT_TRUE(saved && *saved) << (saved ? "" : saved.error().text());
  EXPECT_EQ(readFile(path), "new");
  EXPECT_TRUE(temporaries(dir.path()).empty());
}

}  // namespace
}  // namespace ombrel
