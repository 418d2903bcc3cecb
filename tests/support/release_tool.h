// What the updater's tests share with the release tooling: running the
// release tool as its users do, and a listing of an installation folder to
// compare installations by.
#pragma once

#include <map>
#include <string>

namespace ombrel::testing {

// Runs the release tool with `arguments` (a shell command line); returns its
// standard output without the final line feeds. A failing run fails the test.
std::string releaseTool(const std::string& arguments);

// Everything below `folder` by relative path: "dir", "link TARGET", or
// "file MODE CONTENT".
std::map<std::string, std::string> treeSnapshot(const std::string& folder);

}  // namespace ombrel::testing
