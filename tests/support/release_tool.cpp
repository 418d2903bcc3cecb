/*
 * Runs the release tool through the shell and flattens a folder tree into a map, so that two trees
 * compare with one equality check.
 */
#include "support/release_tool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "support/scratch.h"

namespace ombrel::testing {

namespace fs = std::filesystem;

std::string releaseTool(const std::string& arguments) {
  std::string command = std::string(OMBREL_RELEASE_TOOL) + " " + arguments;
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[512];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  // pclose gives the exit status, so a tool that fails after printing still fails the test.
  EXPECT_EQ(::pclose(pipe), 0) << command;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::map<std::string, std::string> treeSnapshot(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    std::string rel = e.path().lexically_relative(folder).string();
    // The mask leaves the nine permission bits, printed in decimal: 0644 appears as 420.
    auto perms = std::to_string(static_cast<unsigned>(fs::symlink_status(e.path()).permissions()) & 0777);
    // Links are tested first because is_directory follows them and would list a link to a folder
    // as "dir".
    if (e.is_symlink()) out[rel] = "link " + fs::read_symlink(e.path()).string();
    else if (e.is_directory()) out[rel] = "dir";
    else out[rel] = "file " + perms + " " + readFile(e.path());
  }
  return out;
}

}  // namespace ombrel::testing
