// A scratch folder for one test, removed with everything in it afterwards,
// with small helpers to write and read files in it.
#pragma once

#include <string>
#include <string_view>

namespace ombrel::testing {

class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::string& path() const { return path_; }
  // The absolute path of `relative` inside the folder.
  std::string operator/(std::string_view relative) const { return path_ + "/" + std::string(relative); }
  // Writes `bytes` to `relative`, creating folders on the way; returns the path.
  std::string write(std::string_view relative, std::string_view bytes) const;
  std::string mkdir(std::string_view relative) const;

 private:
  std::string path_;
};

std::string readFile(const std::string& path);

}  // namespace ombrel::testing
