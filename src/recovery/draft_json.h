// The draft file's JSON: one compact object with the six keys of
// RecoveryDraft in order, and a decoder that reads one such object without
// building a tree, so that a damaged or hostile file costs no more memory
// than the text it holds.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"
#include "recovery/recovery.h"

namespace ombrel {

std::string encodeDraft(const RecoveryDraft& draft);

// Decodes the first JSON value of `bytes` (anything after it is ignored).
// The value must be an object (or null, which gives an empty draft); the
// six keys must hold strings or null; other keys are ignored whatever they
// hold. The decoder's error text is returned otherwise.
Result<RecoveryDraft> decodeDraft(std::string_view bytes);

}  // namespace ombrel
