// Walking an installation folder for the release tool: every entry below
// it as a slash-separated relative path, parents before children, links
// not followed.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "common/error.h"

namespace ombrel::release {

struct TreeEntry {
  std::string path;  // relative, slash-separated
  struct stat st;
};

Result<std::vector<TreeEntry>> walkTree(const std::string& folder);

Result<std::string> readWhole(const std::string& path);

}  // namespace ombrel::release
