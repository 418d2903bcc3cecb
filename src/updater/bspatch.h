// Applying the binary patch of a delta entry: the bsdiff method with LEB128
// varints and raw DEFLATE. A header of three varints (number of control
// triples, compressed lengths of the control and difference blocks) is
// followed by the control, difference and extra blocks; each triple adds
// difference bytes to the old file, copies extra bytes and moves the old
// position.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "common/error.h"

namespace ombrel::updater {

// Receives the output in order; a failure stops the patch with that error.
using PatchSink = std::function<Status(const unsigned char* data, size_t size)>;

// Applies the patch stored in bytes [offset, offset + length) of `fd` to
// `old`, producing exactly `size` bytes. Damage fails with a short reason;
// the sink's own failures come back unchanged.
Status applyPatch(int fd, uint64_t offset, uint64_t length, std::string_view old, uint64_t size, const PatchSink& sink);

}  // namespace ombrel::updater
