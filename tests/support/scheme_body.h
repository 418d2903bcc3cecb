// The body of a scheme response as the shell streams it to the page:
// literal bytes, and file slices read from their descriptors.
#pragma once

#include <string>

#include "shell/scheme.h"

namespace ombrel::testing {

std::string bodyOf(const shell::SchemeResponse& response);

}  // namespace ombrel::testing
