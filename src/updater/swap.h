// Putting a prepared installation in place of the installed one, entry by
// top-level entry: each replaced entry is first renamed aside to
// "." + name + ".old-" + process id, then the new one renamed in. A failed
// rename undoes every step taken, last first, so the installation is
// either the old one or the new one. Backups that cannot be deleted at once
// (such as the running executable) are removed at the next start.
#pragma once

#include <string>

#include "common/error.h"

namespace ombrel::updater {

// Moves the entries of `newFolder` into `installFolder`. Fails with
// "the update is empty" when there are none.
Status swapIn(const std::string& newFolder, const std::string& installFolder);

// Deletes every leftover backup (".*.old-*") in `installFolder`.
void removeOldBackups(const std::string& installFolder);

}  // namespace ombrel::updater
