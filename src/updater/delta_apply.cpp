/*
 * Carries out a delta package entry by entry, in the order of its index. The index is read and
 * both versions are compared before the new tree is created, so a package for another version is
 * refused early. Each file's bytes, whether copied, patched or inflated, pass through one Output,
 * which counts and hashes them on the way to disk. A file is accepted only after it has been
 * closed and its size and digest match the entry.
 */
#include "updater/delta_apply.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "common/confined_dir.h"
#include "updater/bspatch.h"
#include "updater/delta_index.h"
#include "updater/inflate.h"
#include "updater/install_tree.h"
#include "updater/quote.h"
#include "updater/sha256.h"

namespace ombrel::updater {
namespace {

// A write may take fewer bytes than asked for, so the loop goes on from where it stopped; an
// interrupted call is repeated.
Status writeAll(int fd, const unsigned char* data, size_t size) {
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

// Writes a file's content as it is produced, hashing it and refusing to go
// beyond the entry's size. A fault of the content is remembered apart from
// a fault of the disk, so that each is reported as what it is.
class Output {
 public:
  Output(int fd, uint64_t limit) : fd_(fd), limit_(limit) {}

  Status write(const unsigned char* data, size_t size) {
    // Only pieces that pass this test add to written_, so the subtraction cannot wrap. With a
    // limit of 10 and 7 written, 3 more bytes pass, while 4 are refused whole, neither hashed nor
    // written.
    if (size > limit_ - written_) {
      tooLong_ = true;
      return fail("too long");
    }
    hash_.update(data, size);
    written_ += size;
    if (auto ok = writeAll(fd_, data, size); !ok) {
      diskError_ = ok.error();
      return ok;
    }
    return {};
  }
  const Error& diskError() const { return diskError_; }
  // Call it once, after the last write, because it finishes the hash.
  bool complete(const std::string& sha256) { return !tooLong_ && written_ == limit_ && hex(hash_.finish()) == sha256; }

 private:
  int fd_;
  uint64_t limit_;
  uint64_t written_ = 0;
  bool tooLong_ = false;
  Sha256 hash_;
  Error diskError_;
};

// Loads the whole base into memory, since a patch may move back and forth in it. The file type is
// asked of the open descriptor, so it is that of the very file being read.
Result<std::string> readBase(const ConfinedDir& installed, const std::string& from) {
  auto fd = installed.openRead(from);
  if (!fd) return fail(Error::wrap("reading " + quote(from) + ": %w", fd.error()));
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) return failErrno();
  if (!S_ISREG(st.st_mode)) return fail(fmt::format("{} is not a file", from));
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd->get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(Error::wrap("reading " + quote(from) + ": %w", Error::system(errno)));
    }
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

// Makes one regular file. The base is read before the target is created, so an unreadable base
// leaves no empty file behind.
Status produce(const DeltaEntry& e, int deltaFd, const ConfinedDir& installed, const InstallTree& tree) {
  std::string base;
  if (e.kind == DeltaEntry::Kind::Copied || e.kind == DeltaEntry::Kind::Patched)
    base = TRY(readBase(installed, e.from));
  // The owner's write bit is set whatever the entry says: 0555 becomes 0755.
  auto file = tree.createFile(e.path, e.mode | 0200, true);
  if (!file) return fail(Error::wrap("writing " + quote(e.path) + " of the update: %w", file.error()));
  Output out(file->get(), e.size);
  Status made;
  if (e.kind == DeltaEntry::Kind::Copied) {
    made = out.write(reinterpret_cast<const unsigned char*>(base.data()), base.size());
  } else if (e.kind == DeltaEntry::Kind::Patched) {
    made = applyPatch(deltaFd, e.offset, e.data, base, e.size,
                      [&](const unsigned char* data, size_t size) { return out.write(data, size); });
  } else {
    Inflate content(deltaFd, e.offset, e.data);
    unsigned char buffer[1 << 16];
    for (;;) {
      auto n = content.read(buffer, sizeof buffer);
      if (!n) {
        made = std::unexpected(n.error());
        break;
      }
      // A count of zero is the end of the content, not a fault.
      if (*n == 0) break;
      if (made = out.write(buffer, *n); !made) break;
    }
  }
  // A disk fault also makes the write fail, so it must be looked at before made; otherwise a full
  // disk would be reported as wrong content.
  if (!out.diskError().empty())
    return fail(Error::wrap("writing " + quote(e.path) + " of the update: %w", out.diskError()));
  // Closing can bring up a late write error, so its result is checked. release() gives up
  // ownership first, which keeps the descriptor from being closed twice.
  if (::close(file->release()) != 0)
    return fail(Error::wrap("writing " + quote(e.path) + " of the update: %w", Error::system(errno)));
  if (!made || !out.complete(e.sha256)) return fail(fmt::format("the delta update made {} wrong", e.path));
  return {};
}

}  // namespace

Status applyDelta(const DeltaRequest& request) {
  int raw = ::open(request.deltaPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (raw < 0) return failErrno();
  UniqueFd delta(raw);
  struct stat st {};
  if (::fstat(delta.get(), &st) != 0) return failErrno();

  DeltaIndex index = TRY(readDeltaIndex(delta.get(), static_cast<uint64_t>(st.st_size)));
  if (index.from != request.currentVersion || index.version != request.offeredVersion)
    return fail(fmt::format("the delta updates {} to {}, not {} to {}", index.from, index.version,
                            request.currentVersion, request.offeredVersion));

  ConfinedDir installed = TRY(ConfinedDir::open(request.installFolder));
  InstallTree tree = TRY(InstallTree::create(request.appFolder));
  for (const DeltaEntry& e : index.entries) {
    Status made;
    switch (e.kind) {
      case DeltaEntry::Kind::Directory: made = tree.makeDir(e.path); break;
      case DeltaEntry::Kind::Link: made = tree.makeLink(e.path, e.link); break;
      // Errors of produce are already worded and return from here directly; only those of folders
      // and links reach the wrapping below.
      default: TRY(produce(e, delta.get(), installed, tree));
    }
    if (!made) return fail(Error::wrap("writing " + quote(e.path) + " of the update: %w", made.error()));
  }
  return {};
}

}  // namespace ombrel::updater
