/*
 * Writes a folder tree as a compressed tar through libarchive. packFolder takes the entries in
 * walkTree's order, so a folder is stored ahead of its contents, and gives each one a header
 * followed by any file data. The archive and entry handles are owned by unique_ptr, so the early
 * error returns release them as well.
 */
#include "pack.h"

#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <memory>

#include "tree.h"

namespace ombrel::release {
namespace {

struct WriterCloser {
  void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryCloser {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// libarchive may have no message for the failure and return null, which must not reach
// std::string.
Error archiveError(archive* a) {
  const char* why = archive_error_string(a);
  return Error::message(std::string("writing the package: ") + (why ? why : "unknown error"));
}

}  // namespace

Status packFolder(const std::string& folder, const std::string& output) {
  auto entries = TRY(walkTree(folder));
  std::unique_ptr<archive, WriterCloser> a(archive_write_new());
  // The filter and format have to be chosen before the archive is opened.
  archive_write_add_filter_gzip(a.get());
  archive_write_set_format_pax_restricted(a.get());
  if (archive_write_open_filename(a.get(), output.c_str()) != ARCHIVE_OK) return fail(archiveError(a.get()));
  for (const TreeEntry& e : entries) {
    std::unique_ptr<archive_entry, EntryCloser> entry(archive_entry_new());
    std::string full = folder + "/" + e.path;
    archive_entry_set_pathname(entry.get(), e.path.c_str());
    archive_entry_set_perm(entry.get(), e.st.st_mode & 0777);
    // Stores whole seconds; the nanosecond part is dropped.
    archive_entry_set_mtime(entry.get(), e.st.st_mtim.tv_sec, 0);
    std::string data;
    if (S_ISDIR(e.st.st_mode)) {
      archive_entry_set_filetype(entry.get(), AE_IFDIR);
    } else if (S_ISLNK(e.st.st_mode)) {
      std::string target(static_cast<size_t>(e.st.st_size) + 1, '\0');
      // readlink adds no terminator and returns the byte count, so the buffer is cut to that
      // length.
      ssize_t n = ::readlink(full.c_str(), target.data(), target.size());
      if (n < 0) return fail(full + ": " + Error::system(errno).text());
      target.resize(static_cast<size_t>(n));
      archive_entry_set_filetype(entry.get(), AE_IFLNK);
      archive_entry_set_symlink(entry.get(), target.c_str());
    } else if (S_ISREG(e.st.st_mode)) {
      // The tar header precedes the data and holds its size, so the file is read whole before the
      // header is written.
      data = TRY(readWhole(full));
      archive_entry_set_filetype(entry.get(), AE_IFREG);
      archive_entry_set_size(entry.get(), static_cast<la_int64_t>(data.size()));
    } else {
      return fail(full + ": only files, folders and symbolic links can be packed");
    }
    if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK) return fail(archiveError(a.get()));
    // Folders, links and empty files consist of a header only.
    if (!data.empty() && archive_write_data(a.get(), data.data(), data.size()) != static_cast<la_ssize_t>(data.size()))
      return fail(archiveError(a.get()));
  }
  // Closing writes the end of the archive and flushes gzip. Left to the deleter, an error at this
  // point would be lost, as it ignores the result.
  if (archive_write_close(a.get()) != ARCHIVE_OK) return fail(archiveError(a.get()));
  return {};
}

}  // namespace ombrel::release
