/*
 * Rebuilds a file from an old one held in memory and a compressed patch, passing the output on in
 * pieces of at most 64 KiB. Three decompressors read neighbouring ranges of one descriptor side by
 * side, and each control triple is read just before it is carried out. The output count and the
 * old position carry over from triple to triple, and every triple is checked against both before
 * it produces output.
 */
#include "updater/bspatch.h"

#include <unistd.h>

#include <vector>

#include "updater/inflate.h"
#include "updater/varint.h"

namespace ombrel::updater {
namespace {

// The old position may wander no further than this either way.
constexpr int64_t kMaxOldPosition = int64_t{1} << 40;
// A 64-bit LEB128 number takes at most ten bytes, so three of them fit.
constexpr size_t kHeaderWindow = 30;

Error damaged(std::string_view why) { return Error::message("damaged patch: " + std::string(why)); }

Result<uint64_t> readControl(Inflate& control) {
  UvarintReader reader;
  for (;;) {
    auto byte = control.readByte();
    if (!byte) return fail(damaged(byte.error().text()));
    const std::optional<unsigned char>& next = *byte;
    if (!next) return fail(damaged("the control block ends early"));
    if (reader.push(*next)) {
      if (reader.damaged()) return fail(damaged("a control varint is damaged"));
      return reader.value();
    }
  }
}

}  // namespace

Status applyPatch(int fd, uint64_t offset, uint64_t length, std::string_view old, uint64_t size,
                  const PatchSink& sink) {
  // A shorter patch shrinks the window, so bytes behind the patch are not taken for header.
  std::string header(std::min<uint64_t>(kHeaderWindow, length), '\0');
  ssize_t got = ::pread(fd, header.data(), header.size(), static_cast<off_t>(offset));
  if (got != static_cast<ssize_t>(header.size())) return fail(damaged("the header cannot be read"));
  size_t at = 0;
  auto triples = readUvarint(header, at);
  auto controlLength = triples ? readUvarint(header, at) : std::nullopt;
  auto diffLength = controlLength ? readUvarint(header, at) : std::nullopt;
  if (!diffLength) return fail(damaged("the header is damaged"));
  uint64_t rest = length - at;
  // Subtracting instead of adding keeps huge lengths from wrapping. With 100 bytes left, a control
  // block of 60 and a difference block of 50 fail, as 50 > 40.
  if (*controlLength > rest || *diffLength > rest - *controlLength) return fail(damaged("the blocks overrun it"));
  uint64_t controlAt = offset + at, diffAt = controlAt + *controlLength, extraAt = diffAt + *diffLength;
  Inflate control(fd, controlAt, *controlLength);
  Inflate diff(fd, diffAt, *diffLength);
  // The header gives no length for the extra block; it takes whatever remains.
  Inflate extra(fd, extraAt, offset + length - extraAt);

  std::vector<unsigned char> buffer(1 << 16);
  const int64_t oldSize = static_cast<int64_t>(old.size());
  int64_t oldPos = 0;
  uint64_t written = 0;
  auto step = [&](Inflate& source, uint64_t count, bool addOld) -> Status {
    while (count > 0) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(count, buffer.size()));
      if (auto read = source.readExact(buffer.data(), n); !read) return fail(damaged(read.error().text()));
      if (addOld) {
        for (size_t i = 0; i < n; ++i) {
          int64_t p = oldPos + static_cast<int64_t>(i);
          // Positions outside the old file count as zero. From old position -2 the first two
          // difference bytes pass unchanged and the third is added to old[0]. Sums wrap at 256:
          // 250 + 10 gives 4.
          if (p >= 0 && p < oldSize)
            buffer[i] = static_cast<unsigned char>(buffer[i] + static_cast<unsigned char>(old[p]));
        }
        oldPos += static_cast<int64_t>(n);
      }
      TRY(sink(buffer.data(), n));
      written += n;
      count -= n;
    }
    return {};
  };

  for (uint64_t t = 0; t < *triples; ++t) {
    uint64_t add = TRY(readControl(control));
    uint64_t copy = TRY(readControl(control));
    int64_t seek = unzigzag(TRY(readControl(control)));
    // Every triple passes here first, so written stays within size and neither subtraction wraps.
    // With size 100 and 60 written, an add of 30 leaves room to copy 10.
    if (add > size - written || copy > size - written - add) return fail(damaged("it runs past the file's size"));
    // The old position stays within the limit on both sides, so no valid add exceeds twice the
    // limit. Testing this first keeps the signed sum below from overflowing.
    if (add > static_cast<uint64_t>(2 * kMaxOldPosition)) return fail(damaged("the old position runs away"));
    if (oldPos + static_cast<int64_t>(add) > kMaxOldPosition) return fail(damaged("the old position runs away"));
    TRY(step(diff, add, true));
    TRY(step(extra, copy, false));
    // The seek is bounded by itself before it is added, for the same reason.
    if (seek > kMaxOldPosition || seek < -kMaxOldPosition) return fail(damaged("the old position runs away"));
    oldPos += seek;
    if (oldPos > kMaxOldPosition || oldPos < -kMaxOldPosition) return fail(damaged("the old position runs away"));
  }
  if (written != size) return fail(damaged("it ends short of the file's size"));
  for (Inflate* block : {&control, &diff, &extra}) {
    auto end = block->atEnd();
    if (!end) return fail(damaged(end.error().text()));
    if (!*end) return fail(damaged("a block holds more than the controls use"));
  }
  return {};
}

}  // namespace ombrel::updater
