// The command line as document paths: every argument is one, made absolute
// against the working folder of the launch, so that an argument naming no
// Markdown file still reaches the open, which says what is wrong with it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/arguments.h"

namespace ombrel::desktop {
namespace {

TEST(CommandLine, EveryArgumentIsADocumentPath) {
  const std::string cwd = "/home/u/notes";
  const struct {
    const char* argument;
    const char* path;  // null: no request
  } cases[] = {
      {"a.md", "/home/u/notes/a.md"},
      {"sub/My Notes.MD", "/home/u/notes/sub/My Notes.MD"},
      {"/tmp/x.markdown", "/tmp/x.markdown"},
      {"file:///tmp/a%20b.md", "/tmp/a b.md"},
      {"FILE://localhost/tmp/c.mkd", "/tmp/c.mkd"},
      // Requests that the open refuses with its message: nothing that was
      // asked for is dropped without a word.
      {"missing.md", "/home/u/notes/missing.md"},
      {"notes.txt", "/home/u/notes/notes.txt"},
      {"/tmp", "/tmp"},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    auto path = documentArgument(c.argument, cwd);
    if (!c.path) {
      EXPECT_FALSE(path) << *path;
      continue;
    }
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, c.path);
  }
  EXPECT_EQ(documentArguments({"a.md", "", "/b.md"}, cwd + "/"),
            (std::vector<std::string>{"/home/u/notes/a.md", "/b.md"}));
}

}  // namespace
}  // namespace ombrel::desktop
