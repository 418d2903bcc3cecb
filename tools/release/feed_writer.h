// Writing the update feed document for a release: the version, notes and
// date, the full package's address, size and signature, and any deltas.
#pragma once

#include <string>
#include <vector>

#include "common/error.h"

namespace ombrel::release {

struct FeedPackageEntry {
  std::string from;  // for deltas: the version it updates
  std::string url;
  std::string file;  // the package on disk, measured and signed
};

struct FeedRequest {
  std::string secretKeyFile;
  std::string version;
  std::string notes;
  std::string date;  // RFC 3339; empty leaves it out
  FeedPackageEntry package;
  std::vector<FeedPackageEntry> deltas;
  std::string output;
};

Status writeFeed(const FeedRequest& request);

}  // namespace ombrel::release
