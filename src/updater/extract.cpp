/*
 * Reads a gzip-compressed tar once from front to back with libarchive and recreates its entries
 * below a newly made folder. An entry's path goes through packagePath before its type is looked
 * at; InstallTree then does the creating, and copyData streams file contents into the descriptor
 * it hands back. The first failure ends the run and leaves what was already written in place, so
 * clearing the folder is the caller's job.
 */
#include "updater/extract.h"

#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "updater/install_tree.h"
#include "updater/package_path.h"
#include "updater/quote.h"

namespace ombrel::updater {
namespace {

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchiveHandle = std::unique_ptr<archive, ArchiveCloser>;

// The text belongs to the handle, so it is copied into the error while the handle is still open.
Error damaged(archive* a) {
  const char* why = archive_error_string(a);
  return Error::message(std::string("damaged update archive: ") + (why ? why : "unknown error"));
}

// A write may take fewer bytes than offered: if 40000 of 65536 are taken, the next round offers
// the remaining 25536.
Status writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failErrno();
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return {};
}

Status copyData(archive* a, int fd) {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    la_ssize_t n = archive_read_data(a, buffer.data(), buffer.size());
    if (n < 0) return fail(damaged(a));
    if (n == 0) return {};
    TRY(writeAll(fd, buffer.data(), static_cast<size_t>(n)));
  }
}

Error entryError(const std::string& name, const Error& cause) {
  return Error::wrap("writing " + quote(name) + " of the update: %w", cause);
}

}  // namespace

Status extractPackage(const std::string& archivePath, const std::string& appFolder) {
  ArchiveHandle a(archive_read_new());
  if (!a) return fail("out of memory");
  archive_read_support_filter_gzip(a.get());
  archive_read_support_format_tar(a.get());
  if (archive_read_open_filename(a.get(), archivePath.c_str(), 1 << 16) != ARCHIVE_OK) return fail(damaged(a.get()));

  InstallTree tree = TRY(InstallTree::create(appFolder));
  for (;;) {
    archive_entry* entry = nullptr;
    int status = archive_read_next_header(a.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    // ARCHIVE_WARN still delivers a usable entry, so it does not stop the extraction.
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return fail(damaged(a.get()));

    const char* rawName = archive_entry_pathname(entry);
    std::string name = rawName ? rawName : "";
    auto path = packagePath(name);
    if (!path) return fail("invalid path in update archive: " + quote(name));

    // A hard link shares another entry's data; the update has no use for one.
    if (archive_entry_hardlink(entry)) return fail("unsupported entry in update archive: " + quote(name));
    switch (archive_entry_filetype(entry)) {
      case AE_IFDIR:
        if (auto made = tree.makeDir(*path); !made) return fail(entryError(name, made.error()));
        break;
      case AE_IFREG: {
        // Keeps the nine permission bits, dropping setuid, setgid and sticky, and adds owner
        // write: 04555 becomes 0755.
        mode_t mode = (archive_entry_perm(entry) & 0777) | 0200;
        // Not exclusive, so a file path that occurs twice is truncated and the later entry wins.
        auto file = tree.createFile(*path, mode, false);
        if (!file) return fail(entryError(name, file.error()));
        TRY(copyData(a.get(), file->get()));
        // release() gives up ownership so that the descriptor is closed once, here, where an error
        // that only shows at close is still reported.
        if (::close(file->release()) != 0) return fail(entryError(name, Error::system(errno)));
        break;
      }
      case AE_IFLNK: {
        const char* rawTarget = archive_entry_symlink(entry);
        std::string target = rawTarget ? rawTarget : "";
        // The link's own path is needed too, since a relative target resolves from the folder
        // holding the link.
        if (!linkStaysInside(*path, target))
          return fail("update archive link " + quote(name) + " points outside the app");
        if (auto made = tree.makeLink(*path, target); !made) return fail(entryError(name, made.error()));
        break;
      }
      default: return fail("unsupported entry in update archive: " + quote(name));
    }
  }
  return {};
}

}  // namespace ombrel::updater
