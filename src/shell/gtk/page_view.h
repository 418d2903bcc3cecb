// The settings every web view of the program shares: how its page is drawn,
// what it may open, and whether it can be inspected; and the engine's
// process-wide choices made before it starts. Owns no state; the windows
// own their views and call this once when they create one.
#pragma once

#include <webkit2/webkit2.h>

namespace ombrel::shell::gtk {

// True when the program runs under the native tests' inspector.
bool pageInspectable();

// Applies the shared settings to a freshly created view.
void applyPageSettings(WebKitWebView* view);

// Process-wide drawing choices, made once before the first view exists.
void choosePageDrawing();

// Process-wide engine choices that must be in the environment before the
// engine starts: made first thing, while no other thread reads it.
void chooseEngineEnvironment();

}  // namespace ombrel::shell::gtk
