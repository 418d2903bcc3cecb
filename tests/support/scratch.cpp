/*
 * Creates a uniquely named temporary folder for the life of an object, and writes and reads whole
 * files in binary, so that bytes and line ends survive unchanged.
 */
#include "support/scratch.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ombrel::testing {

Scratch::Scratch() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ombrel-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so from here on pattern holds the real name.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  // Resolve links (such as a linked /tmp) so paths compare with resolved document paths.
  path_ = std::filesystem::canonical(pattern).string();
}

Scratch::~Scratch() {
  // With an error code remove_all reports failure instead of throwing, which would end the program
  // inside a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string Scratch::write(std::string_view relative, std::string_view bytes) const {
  std::string target = *this / relative;
  std::filesystem::create_directories(std::filesystem::path(target).parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return target;
}

std::string Scratch::mkdir(std::string_view relative) const {
  std::string target = *this / relative;
  std::filesystem::create_directories(target);
  return target;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  // A file that cannot be opened reads as an empty string, the same as an empty file.
  out << in.rdbuf();
  return out.str();
}

}  // namespace ombrel::testing
