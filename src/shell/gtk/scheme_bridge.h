// Carries requests of a custom URL scheme from WebKit to the back end's
// handler on a worker of a bounded pool, and streams the handler's response
// back: file slices are read piece by piece as WebKit asks for them, on
// GLib's own workers, never read whole and never by a thread of their own.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "shell/scheme.h"
#include "shell/worker_pool.h"

namespace ombrel::shell::gtk {

void registerHandlerScheme(WebKitWebContext* context, const std::string& scheme, std::shared_ptr<SchemeHandler> handler,
                           std::shared_ptr<WorkerPool> pool);

}  // namespace ombrel::shell::gtk
