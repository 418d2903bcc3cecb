// Which addresses the program hands to the system's default handler: web
// pages with a host, and mail addresses. Everything else stays unopened.
#pragma once

#include <string_view>

#include "common/error.h"

namespace ombrel {

// Succeeds for "http" and "https" URLs with a host and for "mailto" URLs;
// otherwise fails with the message the page shows.
Status checkExternalURL(std::string_view url);

}  // namespace ombrel
