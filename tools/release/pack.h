// Packing an installation folder into a full update package: a
// gzip-compressed tar of its files, folders and symbolic links, named
// relative to the folder.
#pragma once

#include <string>

#include "common/error.h"

namespace ombrel::release {

Status packFolder(const std::string& folder, const std::string& output);

}  // namespace ombrel::release
