// Writing a delta package between two installation folders: each entry of
// the new folder becomes a folder, a link, a copy of an installed file with
// the same content, a binary patch against the installed file of the same
// path (when that is smaller than the compressed file), or a new file.
#pragma once

#include <string>

#include "common/error.h"

namespace ombrel::release {

struct DeltaRequest {
  std::string oldFolder;
  std::string newFolder;
  std::string fromVersion;
  std::string toVersion;
  std::string output;
};

Status writeDelta(const DeltaRequest& request);

}  // namespace ombrel::release
