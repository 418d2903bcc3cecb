/*
 * Decodes and encodes unsigned varints, seven bits to a byte with the lowest group first. The
 * whole-buffer read feeds the incremental reader, so both keep the same limits.
 */
#include "updater/varint.h"

namespace ombrel::updater {

bool UvarintReader::push(unsigned char byte) {
  if (damaged_) return true;
  // The tenth byte may carry only the top bit of a 64-bit value.
  if (shift_ == 63 && byte > 1) {
    damaged_ = true;
    return true;
  }
  // The bytes 0xAC 0x02 give 44, then 2 << 7 = 256, together 300.
  value_ |= static_cast<uint64_t>(byte & 0x7f) << shift_;
  if (byte < 0x80) return true;
  shift_ += 7;
  if (shift_ >= 7 * kMaxVarintBytes) damaged_ = true;
  return damaged_;
}

std::optional<uint64_t> readUvarint(std::string_view bytes, size_t& at) {
  UvarintReader reader;
  for (size_t i = at; i < bytes.size(); ++i) {
    if (reader.push(static_cast<unsigned char>(bytes[i]))) {
      if (reader.damaged()) return std::nullopt;
      // `at` moves only on success; a failed read leaves it where it was.
      at = i + 1;
      return reader.value();
    }
  }
  return std::nullopt;
}

void appendUvarint(std::string& out, uint64_t value) {
  while (value >= 0x80) {
    out += static_cast<char>((value & 0x7f) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

}  // namespace ombrel::updater
