// Building the new installation from a delta package: each entry's folder,
// link or file is made in the work folder's "app", files from an installed
// base (read through a handle confined to the installation folder), a
// binary patch or compressed data, and every file is checked against its
// size and SHA-256.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"

namespace ombrel::updater {

struct DeltaRequest {
  std::string deltaPath;      // the downloaded "update.delta"
  std::string installFolder;  // the installed version, the bases' root
  std::string appFolder;      // the new installation, created here
  std::string currentVersion;
  std::string offeredVersion;
};

Status applyDelta(const DeltaRequest& request);

}  // namespace ombrel::updater
