// Checking for an update: fetching the feed document (at most 1 MiB is
// read) and reading it against the running version.
#pragma once

#include <optional>
#include <string>

#include "common/error.h"
#include "updater/feed.h"
#include "updater/fetch.h"

namespace ombrel::updater {

// The feed when it offers a greater version, nothing when it does not.
// Failures read "ovato: checking for updates: ..."; a cancelled fetch stays
// recognisable as cancelledError().
Result<std::optional<Feed>> checkForUpdate(const Fetch& fetch, const std::string& baseUrl,
                                           const std::string& currentVersion);

}  // namespace ombrel::updater
