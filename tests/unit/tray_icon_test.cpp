// The tray icon decoded back from its PNG bytes with a small reader of our
// own (chunks with their checksums, zlib data, row filters): its size, its
// straight alpha and exactly the painted pixels of the open book.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "desktop/png.h"
#include "desktop/tray_icon.h"

namespace ombrel::desktop {
namespace {

// The zero defaults matter: if no IHDR chunk is found, the bit depth stays 0 and decode refuses
// the image.
struct Image {
  uint32_t width = 0, height = 0;
  int bitDepth = 0, colourType = 0, interlace = 0;
  std::vector<uint8_t> rgba;
};

// Each byte goes through uint8_t first, because a plain char may be signed and a byte such as 0x89
// would otherwise smear its sign over the higher bits. The bytes 00 00 00 20 give 32.
uint32_t bigEndian(const std::string& bytes, size_t at) {
  return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
         uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
}

// Picks whichever neighbour is closest to a + b - c. Ties go to a, then b, an order the PNG format
// fixes. With a = 10, b = 20 and c = 12 the estimate is 18, the distances are 8, 2 and 6, and the
// result is 20.
int paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Decodes an 8-bit RGBA, non-interlaced PNG; fails the test on anything else.
Image decode(const std::string& png) {
  Image image;
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  std::string data;
  std::vector<std::string> order;
  // A chunk is a four-byte length, a four-byte type, the body and a four-byte checksum, so it
  // takes 12 bytes more than its body. The 13-byte IHDR body moves the position from 8 to 33.
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = bigEndian(png, at);
    const std::string type = png.substr(at + 4, 4);
    const std::string body = png.substr(at + 8, length);
    const uint32_t crc = bigEndian(png, at + 8 + length);
    // The checksum covers the type and the body but not the length, hence the start at offset 4
    // and the length plus four.
    const auto* covered = reinterpret_cast<const Bytef*>(png.data() + at + 4);
    EXPECT_EQ(crc, uint32_t(crc32(0, covered, uInt(length + 4)))) << type;
    order.push_back(type);
    if (type == "IHDR") {
      image.width = bigEndian(body, 0);
      image.height = bigEndian(body, 4);
      image.bitDepth = uint8_t(body[8]);
      image.colourType = uint8_t(body[9]);
      image.interlace = uint8_t(body[12]);
    } else if (type == "IDAT") {
      // The bodies are joined before inflating, because one zlib stream may be split over several
      // IDAT chunks.
      data += body;
    }
    at += 12 + length;
  }
  EXPECT_EQ(order.front(), "IHDR");
  EXPECT_EQ(order.back(), "IEND");
  // Checked before any buffer is sized from the header, so a wrong width or height cannot ask for
  // a huge allocation. The image returned here has no pixels.
  if (image.bitDepth != 8 || image.colourType != 6 || image.interlace != 0 || image.width > 4096 ||
      image.height > 4096) {
    ADD_FAILURE() << "not an 8-bit RGBA PNG without interlacing";
    return image;
  }
  const size_t stride = size_t(image.width) * 4;
  // Every row starts with one byte naming its filter. A 32 by 32 image therefore inflates to 129 *
  // 32 = 4128 bytes.
  std::string rows((stride + 1) * image.height, '\0');
  // uncompress takes the buffer's capacity in this variable and replaces it with the length it
  // wrote, which is then compared with the full size.
  uLongf size = rows.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(rows.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                       data.size()),
            Z_OK);
  EXPECT_EQ(size, rows.size());

  image.rgba.assign(stride * image.height, 0);
  for (size_t y = 0; y < image.height; ++y) {
    const int filter = uint8_t(rows[y * (stride + 1)]);
    for (size_t i = 0; i < stride; ++i) {
      const int raw = uint8_t(rows[y * (stride + 1) + 1 + i]);
      // Neighbours are four bytes apart, so each channel is predicted from the same channel. Those
      // beyond the left or top edge count as zero.
      const int left = i >= 4 ? image.rgba[y * stride + i - 4] : 0;
      const int up = y > 0 ? image.rgba[(y - 1) * stride + i] : 0;
      const int upLeft = y > 0 && i >= 4 ? image.rgba[(y - 1) * stride + i - 4] : 0;
      int predicted = 0;
      switch (filter) {
        case 0: predicted = 0; break;
        case 1: predicted = left; break;
        case 2: predicted = up; break;
        // The sum is an int and does not wrap: 200 and 100 average to 150.
        case 3: predicted = (left + up) / 2; break;
        case 4: predicted = paeth(left, up, upLeft); break;
        default: ADD_FAILURE() << "unknown row filter " << filter; return image;
      }
      // Filters work modulo 256, and the cast does the wrapping: 250 plus a prediction of 10 gives
      // 4. The result is stored at once, since later bytes and rows predict from it.
      image.rgba[y * stride + i] = uint8_t(raw + predicted);
    }
  }
  return image;
}

TEST(TrayIcon, IsTheOpenBookInGreenOnTransparent) {
  auto png = trayIcon();
  ASSERT_TRUE(png) << png.error().text();
  Image image = decode(*png);
  ASSERT_EQ(image.width, 32u);
  ASSERT_EQ(image.height, 32u);
  // The loop below indexes the pixels directly, so the size has to be right before it starts.
  ASSERT_EQ(image.rgba.size(), 32u * 32u * 4u);

  // The 24 by 22 frame from (4, 5) to (27, 26), two pixels thick, with the
  // spine in columns 15 and 16.
  auto inside = [](int x, int y, int left, int top, int right, int bottom) {
    return x >= left && x <= right && y >= top && y <= bottom;
  };
  int painted = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // A pixel is painted if it lies in the outer frame but not in the inner area, or in a spine
      // column. So (5, 10) and (15, 10) are painted, while (10, 10) is not.
      const bool book = inside(x, y, 4, 5, 27, 26) && (!inside(x, y, 6, 7, 25, 24) || x == 15 || x == 16);
      const uint8_t* pixel = &image.rgba[(size_t(y) * 32 + size_t(x)) * 4];
      SCOPED_TRACE(::testing::Message() << "pixel " << x << "," << y);
      if (book) {
        ++painted;
        EXPECT_EQ(pixel[0], 92);
        EXPECT_EQ(pixel[1], 112);
        EXPECT_EQ(pixel[2], 81);
        EXPECT_EQ(pixel[3], 255);
      } else {
        EXPECT_EQ(pixel[3], 0);
      }
    }
  // The outer frame less the inner area plus the spine: 528 - 360 + 36 = 204 pixels.
  EXPECT_EQ(painted, 24 * 22 - 20 * 18 + 2 * 18);
}

// Four pixels of four channels need 16 bytes, so 15 is one too few. A width of zero is refused as
// well.
TEST(TrayIcon, EncoderRefusesPixelsThatDoNotFitTheSize) {
  EXPECT_FALSE(encodePng(2, 2, std::string(15, '\0')));
  EXPECT_FALSE(encodePng(0, 1, {}));
  // Straight alpha survives as written: a half-transparent pixel keeps its colour.
  auto png = encodePng(1, 1, std::string("\x10\x20\x30\x80", 4));
  ASSERT_TRUE(png);
  Image image = decode(*png);
  EXPECT_EQ(image.rgba, (std::vector<uint8_t>{0x10, 0x20, 0x30, 0x80}));
}

}  // namespace
}  // namespace ombrel::desktop
