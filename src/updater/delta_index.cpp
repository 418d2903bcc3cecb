/*
 * Reads the compressed JSON index at the front of a delta package and turns it into entries whose
 * shape later steps can rely on. Neither the kind of an entry nor the place of its data is stored:
 * the kind follows from which members are set, the place from adding up the lengths before it.
 * Reading ends at the first fault, so a caller gets a complete index or none.
 */
#include "updater/delta_index.h"

#include <unistd.h>

#include <nlohmann/json.hpp>
#include <set>

#include "updater/inflate.h"
#include "updater/package_path.h"
#include "updater/quote.h"
#include "updater/varint.h"

namespace ombrel::updater {
namespace {

using Json = nlohmann::json;

std::unexpected<Error> damaged() { return fail("damaged delta update"); }

// Absent and null members are zero; anything of the wrong type is damage.
bool text(const Json& o, const char* key, std::string& out) {
  auto it = o.find(key);
  // The variable keeps its value here, so callers must pass it in empty or zero.
  if (it == o.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}
bool count(const Json& o, const char* key, uint64_t& out) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return true;
  // Negative numbers and fractions, even 1.0, are refused.
  if (!it->is_number_unsigned()) return false;
  out = it->get<uint64_t>();
  return true;
}
bool flag(const Json& o, const char* key, bool& out) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return true;
  if (!it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

// The digest is later compared as plain text, so only one spelling is let in.
bool lowerHexDigest(std::string_view s) {
  return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

Result<DeltaIndex> readDeltaIndex(int fd, uint64_t fileSize) {
  // Room for the signature and the longest varint; a smaller file gives a short read, and the
  // string is cut to it.
  std::string head(kDeltaSignature.size() + kMaxVarintBytes, '\0');
  ssize_t got = ::pread(fd, head.data(), head.size(), 0);
  if (got < 0) return failErrno();
  head.resize(static_cast<size_t>(got));
  if (!head.starts_with(kDeltaSignature)) return fail("not a delta update");

  size_t at = kDeltaSignature.size();
  auto indexLength = readUvarint(head, at);
  if (!indexLength || *indexLength == 0 || *indexLength > fileSize - at) return damaged();
  // The compressed length says little about the inflated one, so that has a limit of its own.
  auto inflated = inflateAll(fd, at, *indexLength, kMaxDeltaIndex);
  if (!inflated) return damaged();
  Json doc = Json::parse(*inflated, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return damaged();

  DeltaIndex index;
  if (!text(doc, "from", index.from) || !text(doc, "version", index.version)) return damaged();
  auto entries = doc.find("entries");
  if (entries != doc.end() && !entries->is_null() && !entries->is_array()) return damaged();

  // An index of 100 bytes has a one-byte length, so data starts at 13 + 1 + 100 = 114. Entries
  // with 40, 0 and 10 bytes then get offsets 114, 154 and 154, and the file must end at 164.
  uint64_t offset = at + *indexLength;
  std::set<std::string> seen;
  if (entries != doc.end() && entries->is_array()) {
    for (const Json& item : *entries) {
      if (!item.is_object()) return damaged();
      DeltaEntry e;
      std::string rawPath;
      bool dir = false;
      uint64_t mode = 0;
      if (!text(item, "path", rawPath) || !flag(item, "dir", dir) || !text(item, "link", e.link) ||
          !count(item, "mode", mode) || !count(item, "size", e.size) || !text(item, "sha256", e.sha256) ||
          !text(item, "from", e.from) || !count(item, "data", e.data))
        return damaged();
      auto path = packagePath(rawPath);
      // Uniqueness is tested on the cleaned path, so two spellings of one path collide.
      if (!path || !seen.insert(*path).second) return damaged();
      e.path = *path;
      // Drops the set-user-id, set-group-id and sticky bits: 04755 becomes 0755.
      e.mode = static_cast<unsigned>(mode & 0777);

      if (dir) {
        if (!e.link.empty() || !e.from.empty() || e.size != 0 || e.data != 0) return damaged();
        e.kind = DeltaEntry::Kind::Directory;
      } else if (!e.link.empty()) {
        if (!e.from.empty() || e.size != 0 || e.data != 0) return damaged();
        if (!linkStaysInside(e.path, e.link))
          return fail("delta update link " + quote(e.path) + " points outside the app");
        e.kind = DeltaEntry::Kind::Link;
      } else {
        if (!e.from.empty()) {
          auto from = packagePath(e.from);
          if (!from) return damaged();
          e.from = *from;
          // A base without data is copied as it stands; a base with data is patched.
          e.kind = e.data == 0 ? DeltaEntry::Kind::Copied : DeltaEntry::Kind::Patched;
        } else if (e.data > 0) {
          e.kind = DeltaEntry::Kind::New;
        } else {
          // An empty new file needs data too, as even an empty DEFLATE stream takes up bytes.
          return damaged();
        }
        if (!lowerHexDigest(e.sha256)) return damaged();
      }
      // offset never passes fileSize, because each length is tested here before it is added.
      if (e.data > fileSize - offset) return damaged();
      e.offset = offset;
      offset += e.data;
      index.entries.push_back(std::move(e));
    }
  }
  if (offset != fileSize) return damaged();
  return index;
}

}  // namespace ombrel::updater
