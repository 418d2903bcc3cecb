// Writing the update feed document for a release: the version, notes and
// date, the full package's address, size and signature, and any deltas.
#pragma once

#include <string>
#include <vector>

#include "common/error.h"

namespace ombrel::release {

struct FeedPackageSpec {
  std::string from;  // for deltas: the version it updates
  std::string url;
  std::string file;  // the package on disk, measured and signed
};

struct FeedSpec {
  std::string secretKeyFile;
  std::string version;
  std::string notes;
  std::string date;  // RFC 3339; empty leaves it out
  FeedPackageSpec package;
  std::vector<FeedPackageSpec> deltas;
  std::string output;
};

Status writeFeed(const FeedSpec& spec);

}  // namespace ombrel::release
