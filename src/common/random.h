// Random texts drawn from the operating system's secure source.
#pragma once

#include <string>

namespace ombrel {

// 26 characters of "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567", each uniform and
// independent (about 130 bits): the asset token and recovery key of a load.
std::string randomToken();

// `length` characters of [a-z0-9], for names of temporary files.
std::string randomSuffix(size_t length = 12);

}  // namespace ombrel
