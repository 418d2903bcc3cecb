#include "tree.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ombrel::release {

Result<std::vector<TreeEntry>> walkTree(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<TreeEntry> entries;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, ec), end;
  if (ec) return fail(folder + ": " + ec.message());
  for (; it != end; it.increment(ec)) {
    if (ec) return fail(folder + ": " + ec.message());
    TreeEntry e;
    // Lexically: a link must keep its own name, not the one it points to.
    e.path = it->path().lexically_relative(folder).generic_string();
    if (::lstat(it->path().c_str(), &e.st) != 0) return fail(it->path().string() + ": " + Error::system(errno).text());
    entries.push_back(std::move(e));
  }
  // Byte order puts every folder before what it holds.
  std::sort(entries.begin(), entries.end(), [](const TreeEntry& a, const TreeEntry& b) { return a.path < b.path; });
  return entries;
}

Result<std::string> readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(path + ": cannot be read");
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return fail(path + ": cannot be read");
  return out.str();
}

}  // namespace ombrel::release
