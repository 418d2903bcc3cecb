// Downloading a package into the work folder: at most its announced size
// plus one byte are streamed to disk while being hashed (never held whole
// in memory), progress is reported at most ten times a second, and the
// result must have exactly the announced size and carry a valid signature
// of its SHA-256 digest.
#pragma once

#include <string>

#include "common/error.h"
#include "updater/feed.h"
#include "updater/fetch.h"
#include "updater/signature.h"

namespace ombrel::updater {

Status downloadPackage(const Fetch& fetch, const FeedPackage& package, const PublicKey& key, const std::string& target,
                       const Progress& progress);

}  // namespace ombrel::updater
