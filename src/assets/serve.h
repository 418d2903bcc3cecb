// The asset request handler: maps a request of the "localasset" scheme to
// an image file below the served folder and answers it. Every refusal,
// whatever its cause, is the same "not found" answer; a method other than
// GET or HEAD gets 405. Files are opened only through a confined handle on
// the folder, so no request reaches outside it.
#pragma once

#include <string>

#include "shell/scheme.h"

namespace ombrel {

// The largest file served, in bytes.
inline constexpr off_t kMaxAssetSize = off_t{20} * 1024 * 1024;

// Answers `request` with the file its path names below `folder`. The path
// must begin with "/" + `token` + "/"; an empty token serves nothing.
shell::SchemeResponse serveAssetRequest(const shell::SchemeRequest& request, const std::string& folder,
                                        const std::string& token);

}  // namespace ombrel
