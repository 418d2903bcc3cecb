/*
 * Compares two installation folders and writes what turns the first into the second. The old
 * regular files are hashed first, so that each new file can be looked up by path and by content.
 * Every new entry then adds a JSON record, and files that can't be copied also add a section to
 * `data`. The output is the signature, the length of the compressed index, that index and the
 * sections. Paths found only in the old folder are not recorded.
 */
#include "delta_writer.h"

#include <unistd.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "bsdiff.h"
#include "deflate.h"
#include "tree.h"
#include "updater/delta_index.h"
#include "updater/sha256.h"
#include "updater/varint.h"

namespace ombrel::release {
namespace {

std::string digestOf(std::string_view bytes) {
  updater::Sha256 hash;
  hash.update(bytes);
  return updater::hex(hash.finish());
}

}  // namespace

Status writeDelta(const DeltaRequest& request) {
  auto oldEntries = TRY(walkTree(request.oldFolder));
  auto newEntries = TRY(walkTree(request.newFolder));

  // Installed regular files by path and by content, for copies and bases.
  std::map<std::string, std::string> oldFiles;  // path -> digest
  std::map<std::string, std::string> byDigest;  // digest -> a path with it
  for (const TreeEntry& e : oldEntries) {
    if (!S_ISREG(e.st.st_mode)) continue;
    std::string digest = digestOf(TRY(readWhole(request.oldFolder + "/" + e.path)));
    oldFiles[e.path] = digest;
    // emplace keeps the first path for a digest, so of several identical files the one that sorts
    // first becomes the copy source.
    byDigest.emplace(digest, e.path);
  }

  nlohmann::ordered_json entries = nlohmann::ordered_json::array();
  std::string data;
  for (const TreeEntry& e : newEntries) {
    nlohmann::ordered_json entry;
    entry["path"] = e.path;
    std::string full = request.newFolder + "/" + e.path;
    if (S_ISDIR(e.st.st_mode)) {
      entry["dir"] = true;
      // Keeps the permission bits only, without the file type, setuid, setgid or sticky bits.
      entry["mode"] = e.st.st_mode & 0777;
    } else if (S_ISLNK(e.st.st_mode)) {
      std::string target(static_cast<size_t>(e.st.st_size) + 1, '\0');
      ssize_t n = ::readlink(full.c_str(), target.data(), target.size());
      if (n < 0) return fail(full + ": " + Error::system(errno).text());
      target.resize(static_cast<size_t>(n));
      entry["link"] = target;
    } else if (S_ISREG(e.st.st_mode)) {
      std::string bytes = TRY(readWhole(full));
      std::string digest = digestOf(bytes);
      entry["mode"] = e.st.st_mode & 0777;
      entry["size"] = bytes.size();
      entry["sha256"] = digest;
      std::string section;
      // An unchanged file names itself as source, even when byDigest holds another path with the
      // same content.
      if (auto same = oldFiles.find(e.path); same != oldFiles.end() && same->second == digest) {
        entry["from"] = e.path;
      } else if (auto copy = byDigest.find(digest); copy != byDigest.end()) {
        entry["from"] = copy->second;
      } else {
        section = deflateRaw(bytes);
        // `same` is still in scope here: the path exists in the old folder but its content
        // differs. The patch replaces the compressed file only if strictly smaller; without a
        // patch the compressed file stays.
        if (same != oldFiles.end()) {
          std::string base = TRY(readWhole(request.oldFolder + "/" + e.path));
          if (auto patch = makePatch(base, bytes); patch && patch->size() < section.size()) {
            section = std::move(*patch);
            entry["from"] = e.path;
          }
        }
      }
      // "from" alone means a copy, "data" alone a new file, and both a patch. Even an empty new
      // file compresses to a non-empty stream. Sections have no stored offset but follow entry
      // order: after sizes 100 and 40, the next starts at 140.
      if (!section.empty()) entry["data"] = section.size();
      data += section;
    } else {
      return fail(full + ": only files, folders and symbolic links can be packed");
    }
    entries.push_back(std::move(entry));
  }

  nlohmann::ordered_json index;
  index["from"] = request.fromVersion;
  index["version"] = request.toVersion;
  index["entries"] = std::move(entries);
  std::string compressedIndex = deflateRaw(index.dump());
  // The limit applies to the uncompressed JSON, and is checked before the output file is opened
  // and truncated.
  if (index.dump().size() > updater::kMaxDeltaIndex) return fail("the delta's index is larger than 16 MiB");

  std::string head(updater::kDeltaSignature);
  updater::appendUvarint(head, compressedIndex.size());
  std::ofstream out(request.output, std::ios::binary | std::ios::trunc);
  out << head << compressedIndex << data;
  out.close();
  if (!out) return fail(request.output + ": cannot be written");
  return {};
}

}  // namespace ombrel::release
