// Carries requests of a custom URL scheme from WebKit to the back end's
// handler on a background thread, and streams the handler's response back.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "shell/scheme.h"

namespace ombrel::shell::gtk {

void registerHandlerScheme(WebKitWebContext* context, const std::string& scheme, std::shared_ptr<SchemeHandler> handler);

}  // namespace ombrel::shell::gtk
