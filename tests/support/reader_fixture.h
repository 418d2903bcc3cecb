// A ready Reader on the scripted shell, for the tests of the Reader's
// operations and page calls: a scratch folder for documents, another as the
// per-user data folder, and the helpers every such test needs.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/reader.h"
#include "shell/fake/fake_shell.h"
#include "support/scratch.h"

namespace ombrel::testing {

class ReaderFixture : public ::testing::Test {
 protected:
  // Background mode starts off unless `background`, so that closing the
  // window closes it.
  explicit ReaderFixture(bool background = false);
  ~ReaderFixture() override;

  // Opens `path` through the Reader and expects it to load.
  DocumentPtr open(const std::string& path);
  // The "document-changed" events sent so far.
  std::vector<shell::SentEvent> published();
  // The texts of the "notice" events sent so far.
  std::vector<std::string> notices();
  shell::FakeWatcher& lastWatcher();

  Scratch dir;
  Scratch data;
  shell::FakeShell shell;
  Reader reader;
};

}  // namespace ombrel::testing
