// The entry point: answers "--help" and "--version", names the
// application, registers the updater, creates the Reader, binds the page
// calls, registers the asset scheme and the listeners, runs the shell's
// event loop, and starts the program again when an update asked for it.
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "common/log.h"
#include "desktop/help.h"
#include "reader/reader.h"
#include "shell/gtk/gtk_shell.h"
#include "updates/manifest.h"
#include "updates/updates.h"

int main(int argc, char** argv) {
  // Answered here, before the shell exists: printing help or the version
  // needs no display and must not reach a copy of the program that is
  // already running.
  if (auto text = ombrel::desktop::informationText({argv + std::min(argc, 1), argv + argc},
                                                   ombrel::updates::builtInManifest().version)) {
    std::fputs(text->c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }

  ombrel::shell::gtk::GtkShell shell(argc, argv);
  shell.setName("Ombrel");
  if (auto registered = ombrel::updates::setupUpdater(shell); !registered) {
    ombrel::logLine(registered.error().text());
    return 1;
  }

  ombrel::Reader reader(shell);
  reader.bindPageCalls();
  shell.registerScheme("localasset",
                       [&reader](const ombrel::shell::SchemeRequest& request) { return reader.serveAsset(request); });
  shell.onReady([&reader] { reader.ready(); });
  shell.onOpenFile([&reader](const std::string& path) { reader.openFileRequest(path); });
  shell.onFinalQuit([&reader] { reader.close(); });

  int status = 0;
  if (auto ran = shell.run(); !ran) {
    ombrel::logLine(ran.error().text());
    status = 1;
  }
  // Page calls and background tasks end before the Reader they use; then
  // the Reader goes, and the shell with its windows last. Work that does not
  // end in time (a disk that does not answer) leaves the process without
  // unwinding under it.
  bool ended = shell.stopWork();
  ombrel::updates::relaunchIfAsked();
  if (!ended) {
    std::fflush(nullptr);
    _exit(status);
  }
  return status;
}
