// Serves the page embedded in the executable under the page scheme.
#pragma once

#include <webkit2/webkit2.h>

namespace ombrel::shell::gtk {

void registerPageScheme(WebKitWebContext* context, const char* scheme);

}  // namespace ombrel::shell::gtk
