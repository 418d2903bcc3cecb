// The updater's HTTPS client, on libcurl: GET only from "https" addresses,
// or "http" ones on this machine (localhost or a loopback address), also
// across redirects; a proxy only when the environment names one; no overall
// time limit; a cancellation aborts the transfer at once.
#pragma once

#include <memory>
#include <string>

#include "common/cancel.h"
#include "updater/fetch.h"

namespace ombrel::updater {

// "Ovato/0.5.1 " + application name + "/" + version.
std::string userAgent(std::string_view version);

// Fails with "refusing to download %s: updates need HTTPS" for any address
// that may not be fetched.
Status checkUpdateUrl(const std::string& url);

// A fetch bound to `cancel`: "GET %s: %s" with the status line for any
// status but 200, the transfer's own failure otherwise, and cancelledError()
// when cancelled.
Fetch httpFetch(std::string userAgent, std::shared_ptr<Cancellation> cancel);

}  // namespace ombrel::updater
