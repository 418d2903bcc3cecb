/*
 * Turns two byte strings into a patch made of near matches, stored as byte differences, and of
 * unmatched bytes stored as they are. makePatch sorts the suffixes of the old bytes once, then
 * scans the updated bytes, and search gives it a match for each position tried. A region is
 * written only when the next match, or the end of the input, fixes where it stops, so the last*
 * variables carry the open region between rounds.
 */
#include "bsdiff.h"

#include <divsufsort.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "deflate.h"
#include "updater/varint.h"

namespace ombrel::release {
namespace {

using updater::appendUvarint;
using updater::appendVarint;

int64_t matchLength(const unsigned char* a, int64_t aSize, const unsigned char* b, int64_t bSize) {
  int64_t i = 0;
  while (i < aSize && i < bSize && a[i] == b[i]) ++i;
  return i;
}

// Binary search of the sorted suffixes `index` (the empty suffix first) for
// the longest match of `updated`.
int64_t search(const std::vector<saidx_t>& index, const unsigned char* old, int64_t oldSize,
               const unsigned char* updated, int64_t updatedSize, int64_t start, int64_t end, int64_t& pos) {
  // Narrows to two neighbouring suffixes, which are both measured below; a tie takes the later
  // one. An empty old file arrives with start == end == 0 and yields length 0.
  while (end - start >= 2) {
    int64_t mid = start + (end - start) / 2;
    int64_t at = index[static_cast<size_t>(mid)];
    if (std::memcmp(old + at, updated, static_cast<size_t>(std::min(oldSize - at, updatedSize))) < 0) start = mid;
    else end = mid;
  }
  int64_t a = index[static_cast<size_t>(start)], b = index[static_cast<size_t>(end)];
  int64_t x = matchLength(old + a, oldSize - a, updated, updatedSize);
  int64_t y = matchLength(old + b, oldSize - b, updated, updatedSize);
  pos = x > y ? a : b;
  return std::max(x, y);
}

}  // namespace

std::optional<std::string> makePatch(std::string_view oldText, std::string_view updatedText) {
  if (oldText.size() >= static_cast<size_t>(std::numeric_limits<saidx_t>::max())) return std::nullopt;
  const auto* old = reinterpret_cast<const unsigned char*>(oldText.data());
  const auto* updated = reinterpret_cast<const unsigned char*>(updatedText.data());
  const int64_t oldSize = static_cast<int64_t>(oldText.size());
  const int64_t updatedSize = static_cast<int64_t>(updatedText.size());

  std::vector<saidx_t> index(oldText.size() + 1);
  // divsufsort ranks only non-empty suffixes, so the empty one is placed by hand.
  index[0] = static_cast<saidx_t>(oldSize);
  if (oldSize > 0 && divsufsort(old, index.data() + 1, static_cast<saidx_t>(oldSize)) != 0) return std::nullopt;

  std::string control, diff, extra;
  uint64_t triples = 0;
  int64_t scan = 0, len = 0, pos = 0, lastScan = 0, lastPos = 0, lastOffset = 0;
  while (scan < updatedSize) {
    int64_t oldScore = 0;
    int64_t scsc;
    for (scsc = scan += len; scan < updatedSize; ++scan) {
      len = search(index, old, oldSize, updated + scan, updatedSize - scan, 0, oldSize, pos);
      for (; scsc < scan + len; ++scsc)
        if (scsc + lastOffset < oldSize && old[scsc + lastOffset] == updated[scsc]) ++oldScore;
      // oldScore counts the bytes of this match that the previous alignment also gets right. If it
      // gets them all, the region simply goes on. Otherwise a switch must gain more than 8 bytes:
      // with oldScore 12, length 20 scans on and 21 breaks.
      if ((len == oldScore && len != 0) || len > oldScore + 8) break;
      if (scan + lastOffset < oldSize && old[scan + lastOffset] == updated[scan]) --oldScore;
    }
    if (len == oldScore && scan != updatedSize) continue;

    // Extend the previous match forwards and this one backwards.
    int64_t s = 0, best = 0, lenF = 0;
    for (int64_t i = 0; lastScan + i < scan && lastPos + i < oldSize;) {
      if (old[lastPos + i] == updated[lastScan + i]) ++s;
      ++i;
      // s * 2 - i is matches minus mismatches. Three matches, a miss and two matches score 3, 2,
      // then 4, so lenF grows from 3 to 6.
      if (s * 2 - i > best * 2 - lenF) {
        best = s;
        lenF = i;
      }
    }
    int64_t lenB = 0;
    if (scan < updatedSize) {
      s = 0;
      best = 0;
      for (int64_t i = 1; scan >= lastScan + i && pos >= i; ++i) {
        if (old[pos - i] == updated[scan - i]) ++s;
        if (s * 2 - i > best * 2 - lenB) {
          best = s;
          lenB = i;
        }
      }
    }
    // Both extensions may claim the same updated bytes. lenS is the split that keeps the most
    // matches: with overlap 5 and lenS 2, lenF loses 3 and lenB loses 2.
    if (lastScan + lenF > scan - lenB) {
      int64_t overlap = (lastScan + lenF) - (scan - lenB);
      s = 0;
      best = 0;
      int64_t lenS = 0;
      for (int64_t i = 0; i < overlap; ++i) {
        if (updated[lastScan + lenF - overlap + i] == old[lastPos + lenF - overlap + i]) ++s;
        if (updated[scan - lenB + i] == old[pos - lenB + i]) --s;
        if (s > best) {
          best = s;
          lenS = i + 1;
        }
      }
      lenF += lenS - overlap;
      lenB -= lenS;
    }

    // Differences wrap modulo 256: old 250 and updated 4 give 10.
    for (int64_t i = 0; i < lenF; ++i) diff += static_cast<char>(updated[lastScan + i] - old[lastPos + i]);
    int64_t copy = (scan - lenB) - (lastScan + lenF);
    extra.append(updatedText.substr(static_cast<size_t>(lastScan + lenF), static_cast<size_t>(copy)));
    appendUvarint(control, static_cast<uint64_t>(lenF));
    appendUvarint(control, static_cast<uint64_t>(copy));
    // Signed, since the next region may lie earlier in the old file: from 120 back to 40 is -80.
    appendVarint(control, (pos - lenB) - (lastPos + lenF));
    ++triples;
    lastScan = scan - lenB;
    lastPos = pos - lenB;
    lastOffset = pos - scan;
  }

  std::string controlBlock = deflateRaw(control), diffBlock = deflateRaw(diff), extraBlock = deflateRaw(extra);
  std::string patch;
  appendUvarint(patch, triples);
  // Only two sizes are stored; the extra block runs to the end of the patch.
  appendUvarint(patch, controlBlock.size());
  appendUvarint(patch, diffBlock.size());
  return patch + controlBlock + diffBlock + extraBlock;
}

}  // namespace ombrel::release
