#include "desktop/png.h"

#include <zlib.h>

#include <cstdint>

namespace ombrel::desktop {
namespace {

void putUint32(std::string& out, uint32_t value) {
  out += char(value >> 24);
  out += char(value >> 16);
  out += char(value >> 8);
  out += char(value);
}

// One chunk: length, type, data and the CRC of type and data.
void putChunk(std::string& out, std::string_view type, std::string_view data) {
  putUint32(out, uint32_t(data.size()));
  const size_t start = out.size();
  out += type;
  out += data;
  const auto* covered = reinterpret_cast<const Bytef*>(out.data() + start);
  putUint32(out, uint32_t(crc32(crc32(0, nullptr, 0), covered, uInt(out.size() - start))));
}

}  // namespace

Result<std::string> encodePng(int width, int height, std::string_view rgba) {
  if (width <= 0 || height <= 0 || rgba.size() != size_t(width) * size_t(height) * 4)
    return fail("图像尺寸与像素数据不符");

  // Every row is stored with filter type 0 (none) in front of its pixels.
  const size_t stride = size_t(width) * 4;
  std::string rows;
  rows.reserve(size_t(height) * (stride + 1));
  for (int y = 0; y < height; ++y) {
    rows += '\0';
    rows += rgba.substr(size_t(y) * stride, stride);
  }
  uLongf packedSize = compressBound(uLong(rows.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(rows.data()),
                uLong(rows.size()), Z_BEST_COMPRESSION) != Z_OK)
    return fail("无法压缩图像数据");
  packed.resize(packedSize);

  std::string header;
  putUint32(header, uint32_t(width));
  putUint32(header, uint32_t(height));
  header += char(8);  // bits per channel
  header += char(6);  // colour type: RGB with alpha
  header += char(0);  // compression: deflate
  header += char(0);  // filtering: adaptive, per row
  header += char(0);  // no interlacing

  std::string png("\x89PNG\r\n\x1a\n", 8);
  putChunk(png, "IHDR", header);
  putChunk(png, "IDAT", packed);
  putChunk(png, "IEND", {});
  return png;
}

}  // namespace ombrel::desktop
