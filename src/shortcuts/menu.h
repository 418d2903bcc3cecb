// The application menu: the menu bar of the reader with its labels,
// separators and the accelerators of the command table. Every command item
// shows the window and then sends its command id to the page as
// "menu-command"; the standard items (closing, editing, zoom, full screen,
// minimising) are the shell's. Quitting asks the shell to quit the
// application, whose quit asks about unsaved edits.
#pragma once

#include "reader/reader.h"
#include "shell/shell.h"

namespace ombrel::shortcuts {

// Hands the menu bar to the shell; called once, at the end of the ready callback.
void installMenu(shell::Shell& shell, Reader& reader);

}  // namespace ombrel::shortcuts
