// Unpacking a full update package (a gzip-compressed tar archive) into the
// new installation folder. Regular files, folders and symbolic links are
// accepted; every name and link target is checked before anything is
// written, and writes go through InstallTree so nothing lands outside.
#pragma once

#include <string>

#include "common/error.h"

namespace ombrel::updater {

// Creates `appFolder` and extracts `archivePath` into it, entry by entry.
Status extractPackage(const std::string& archivePath, const std::string& appFolder);

}  // namespace ombrel::updater
