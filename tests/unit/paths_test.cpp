// The shared lexical path rules: cleaning, the folder of a path (cleaned,
// and as written for the file system), the last element, and the device
// names of Windows.
#include <gtest/gtest.h>

#include <string>

#include "common/paths.h"

namespace ombrel {
namespace {

TEST(Paths, CleansPathsLexically) {
  const struct {
    std::string path, cleaned;
  } cases[] = {
      {"", "."},
      {".", "."},
      {"a//b/", "a/b"},
      {"./a/./b/.", "a/b"},
      {"a/b/../c", "a/c"},
      {"a/../..", ".."},
      {"../../a/../b", "../../b"},
      {"/../a", "/a"},
      {"/..", "/"},
      {"//", "/"},
      {"/notes/a b/../c/", "/notes/c"},
      {"bin/../../x", "../x"},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanPath(c.path), c.cleaned) << c.path;
}

TEST(Paths, FolderOfAPath) {
  // Cleaned, for the lexical rules; as written, for the system, which
  // resolves ".." after a symbolic link from the link's target.
  const struct {
    std::string path, cleaned, written;
  } cases[] = {
      {"", ".", "."},
      {"page.md", ".", "."},
      {"/page.md", "/", "/"},
      {"/notes/a b/page.md", "/notes/a b", "/notes/a b"},
      {"notes/page.md", "notes", "notes"},
      {"/notes/link/../page.md", "/notes", "/notes/link/.."},
      {"/notes//./page.md", "/notes", "/notes//."},
      {"/notes/sub/", "/notes/sub", "/notes/sub"},
      {"../page.md", "..", ".."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(folderOf(c.path), c.cleaned) << c.path;
    EXPECT_EQ(folderAsWritten(c.path), c.written) << c.path;
  }
}

TEST(Paths, LastElement) {
  const struct {
    std::string path, last;
  } cases[] = {
      {"", "."},
      {"/", "/"},
      {"///", "/"},
      {"page.md", "page.md"},
      {"/notes/笔记.md", "笔记.md"},
      {"/notes/sub/", "sub"},
      {"/notes/sub//", "sub"},
  };
  for (const auto& c : cases) EXPECT_EQ(lastPathElement(c.path), c.last) << c.path;
}

TEST(Paths, WindowsDeviceNames) {
  const struct {
    std::string element;
    bool device;
  } cases[] = {
      // clang-format off
      {"CON", true},
      {"con.md", true},
      {"Nul.tar.gz", true},
      {"aux .png", true},
      {"PRN  ", true},
      {"CONIN$", true},
      {"conout$.txt", true},
      {"COM0", true},
      {"com9.md", true},
      {"Lpt1.md", true},
      {"COM\u00b9", true},
      {"LPT\u00b3.md", true},
      {"", false},
      {"CO", false},
      {"COM", false},
      {"COM10", false},
      {"COMx", false},
      {"COM\u2074", false},  // superscript four is no device
      {"CONSOLE.png", false},
      {"x.CON", false},
      {" CON", false},
      {"page.md", false},
      // clang-format on
  };
  for (const auto& c : cases) EXPECT_EQ(windowsDeviceName(c.element), c.device) << c.element;
}

}  // namespace
}  // namespace ombrel
