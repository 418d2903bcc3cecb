// The single pass over a document's text that decoding needs: it turns
// every line break into one line feed and, in the same pass, validates the
// text as UTF-8 and counts its line endings, so that an 8 MB file costs
// little more than reading it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ombrel::detail {

struct TextScan {
  bool validUtf8 = true;
  size_t crlfPairs = 0;  // "\r\n"
  size_t lineFeeds = 0;  // every "\n", those of the pairs included
};

// The forms of the pass: byte at a time, and 32 or 64 bytes at a time on
// processors with the vector instructions. The best supported one is used;
// the others stay reachable so that each can be checked against the first.
enum class ScanKernel { scalar, avx2, avx512 };
bool scanKernelSupported(ScanKernel kernel);
ScanKernel bestScanKernel();

// The text with "\r\n" and lone "\r" turned into "\n". When `scan` is given
// it receives the validity and the counts of the original text.
std::string normalizeScanning(std::string_view text, TextScan* scan, ScanKernel kernel = bestScanKernel());

}  // namespace ombrel::detail
