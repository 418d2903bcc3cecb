/*
 * Pins down four string functions with tables of inputs and expected results: which relative paths
 * count as local, which targets lie under a root, how one path segment is percent-encoded, and how
 * a document's base address is built. The tests create no files, so the paths are judged as text
 * alone. The last test joins the others' subject matter, with encoded folder names placed between
 * the token and the document's own name.
 */
#include <gtest/gtest.h>

#include <string>

#include "resources/resource_root.h"

namespace ombrel {
namespace {

// Climbing is judged over the whole path: a/../x.png goes down one level and back, while
// a/../../x.png ends one level above its start. Device names are refused in any segment and in
// either case, even before an extension, but COM10 and CONSOLE merely begin like one. The last row
// gives its length, 7 + 1 + 4 = 12, to keep the NUL byte inside the string.
TEST(ResourceRoot, LocalPathRule) {
  const struct {
    std::string path;
    bool local;
  } cases[] = {
      {"x.png", true},
      {"img/x.png", true},
      {".x.png", true},
      {"./x.png", true},
      {"..x.png", true},
      {"a/../x.png", true},
      {"COM10/x.png", true},
      {"CONSOLE.png", true},
      // On this system a backslash is part of a name, not a separator.
      {"..\\x.png", true},
      {"", false},
      {"/x.png", false},
      {"..", false},
      {"../x.png", false},
      {"a/../../x.png", false},
      {"a.png:b.png", false},
      {"NUL/x.png", false},
      {"nul", false},
      {"img/COM1/x.png", false},
      {"lpt9.png", false},
      {"aux .png", false},
      {"CON.tar.gz", false},
      {"COM\u00b9/x.png", false},
      {std::string("page.md\0.png", 12), false},
  };
  for (const auto& c : cases) EXPECT_EQ(localPath(c.path), c.local) << c.path;
}

// Dot segments and doubled slashes are resolved before the comparison, and a match must end at a
// separator, so /notes does not cover /notesx.
TEST(ResourceRoot, InsideRoot) {
  const struct {
    std::string root, target;
    bool inside;
  } cases[] = {
      {"/notes", "/notes", true},
      {"/notes", "/notes/a b/c/page.md", true},
      {"/notes/", "/notes/page.md", true},
      {"/notes/./a/../", "/notes//page.md", true},
      {"/", "/home/user/page.md", true},
      {"..", "../a/page.md", true},
      {"/notes", "/notesx/page.md", false},
      {"/notes", "/other/page.md", false},
      {"/notes/a", "/notes", false},
      {"/notes/a", "/notes/page.md", false},
      {"/notes", "/notes/../etc/passwd", false},
      {"/notes", "notes/page.md", false},
      {"notes", "/notes/page.md", false},
      {"/notes", "/notes/a:b/page.md", false},
      {"/notes", "/notes/NUL/page.md", false},
      {".", "..", false},
      {"..", ".", false},
  };
  for (const auto& c : cases) EXPECT_EQ(insideRoot(c.root, c.target), c.inside) << c.root << " / " << c.target;
}

TEST(ResourceRoot, EscapesPathSegments) {
  const struct {
    std::string segment, escaped;
  } cases[] = {
      {"plain-name_1.0~", "plain-name_1.0~"},
      {"$&+:=@", "$&+:=@"},
      {"a b", "a%20b"},
      {"a/b;c,d?e%f#g", "a%2Fb%3Bc%2Cd%3Fe%25f%23g"},
      {"back\\slash", "back%5Cslash"},
      {"图片", "%E5%9B%BE%E7%89%87"},
  };
  for (const auto& c : cases) EXPECT_EQ(escapePathSegment(c.segment), c.escaped) << c.segment;
}

TEST(ResourceRoot, AssetBase) {
  const std::string token = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const std::string origin = std::string(kAssetOrigin) + "/" + token + "/";
  const struct {
    std::string root, document, base;
  } cases[] = {
      {"/notes", "/notes/a b/c/page.md", origin + "a%20b/c/"},
      {"/home/用户/笔记", "/home/用户/笔记/图片 集/2024/page.md", origin + "%E5%9B%BE%E7%89%87%20%E9%9B%86/2024/"},
      {"/notes", "/notes/page.md", origin},
      {"/notes/", "/notes/x/page.md", origin + "x/"},
      {"/", "/a/page.md", origin + "a/"},
      // Out of contract: a document outside the root never climbs out of the token.
      {"/notes/a", "/notes/b/page.md", origin},
  };
  for (const auto& c : cases) EXPECT_EQ(assetBase(c.root, c.document, token), c.base) << c.document;
  // The rows take their origin from the constant, so only this line would notice a change to the
  // constant itself.
  EXPECT_EQ(origin, "localasset://localhost/" + token + "/");
}

}  // namespace
}  // namespace ombrel
