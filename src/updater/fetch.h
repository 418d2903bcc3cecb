// How the updater receives a document from its server: a GET whose body is
// handed over piece by piece. The HTTPS client (http_fetch.h) is the one
// used by the program; tests hand in their own.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/error.h"

namespace ombrel::updater {

// Receives the next piece of the body; returns false to stop the transfer
// early, which is no failure.
using BodySink = std::function<bool(std::string_view piece)>;

// Fetches `url` and feeds its body to the sink. Fails before any body when
// the request cannot be made or the status is not 200.
using Fetch = std::function<Status(const std::string& url, const BodySink& sink)>;

// Receives the bytes done and the total during a download.
using Progress = std::function<void(int64_t done, int64_t total)>;

// The error a cancelled fetch fails with, recognisable through Error::is.
const Error& cancelledError();

}  // namespace ombrel::updater
