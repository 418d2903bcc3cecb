// Installing an offered release: the work folder beside the installation,
// a delta package when the feed has one for the running version (falling
// back to the full package when it fails), the full package otherwise,
// then the swap; the work folder is removed whatever the outcome. Also the
// test whether this installation may update itself at all.
#pragma once

#include <memory>
#include <string>

#include "common/cancel.h"
#include "common/error.h"
#include "updater/feed.h"
#include "updater/fetch.h"

namespace ombrel::updater {

// Largest package accepted: 1 GiB.
inline constexpr int64_t kMaxPackageSize = 1'073'741'824;

struct InstallRequest {
  Feed release;                // the feed that offered it
  std::string currentVersion;  // of the running build
  std::string publicKey;       // standard Base64
  std::string installFolder;   // the folder of the executable, links resolved
  Fetch fetch;
  Progress progress;
  std::shared_ptr<Cancellation> cancel;
};

// Every failure reads "ovato: installing the update: ...".
Status installRelease(const InstallRequest& request);

// The installation folder: the folder of the executable at
// `executablePath` once symbolic links are resolved; empty when it cannot be
// resolved.
std::string installationFolder(const std::string& executablePath);

// Whether updating may run: a feed URL and a key are configured, this is a
// release build, and a folder can be created (and is removed again) next to
// the installation folder.
bool updatingEnabled(const std::string& feedUrl, const std::string& publicKey, bool releaseBuild,
                     const std::string& installFolder);

}  // namespace ombrel::updater
