// The program's one way of writing a file: the whole new content goes to a
// uniquely named temporary file beside the destination, is flushed to
// stable storage and closed, and then takes the destination's place by a
// single rename, after which the folder itself is flushed so that the
// rename survives a power cut. A reader of the destination sees the old
// file or the new one, never a mixture; on any failure before the rename
// the temporary file is closed and removed and the destination is left
// as it was. Documents, preferences, the recent list and recovery drafts
// are all written through here.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "common/error.h"

namespace ombrel {

// The texts a failure of each step is reported with. Each holds one "%w",
// replaced by the system's error, which stays the cause; an empty text
// reports the system's error itself.
struct AtomicFileMessages {
  std::string create;       // the temporary file cannot be created
  std::string write;        // writing failed or stored fewer bytes
  std::string permissions;  // the permission bits cannot be set
  std::string sync;         // flushing to stable storage failed
  std::string close;        // closing the temporary file failed
  std::string rename;       // the swap failed
};

struct AtomicFileOptions {
  // The temporary file is named this prefix followed by a random part.
  std::string prefix = ".ombrel-";
  // The permission bits the new file ends up with, whatever the umask.
  mode_t mode = 0600;
  AtomicFileMessages messages;
  // The last test before the swap: runs when the temporary file is complete,
  // flushed and closed. Its error is returned unchanged and nothing is replaced.
  std::function<Status()> beforeRename;
  // Runs as soon as the temporary file exists, with its full path; an error
  // is returned unchanged and ends the replacement there. Tests use it to
  // fail a write halfway.
  std::function<Status(const std::string& temporary)> afterCreate;
};

// The steps of a replacement, in the order they run.
enum class AtomicStep { OpenFolder, Create, Write, Permissions, Sync, Close, Rename, SyncFolder };

// Makes a write call store only part of what it was given.
inline constexpr int kShortWrite = -1;

// A seam for the fault-injection tests: when set, it is asked before each
// step and fails that step with the errno it returns (0 lets the step run).
// It is asked before every write call, and may also answer kShortWrite. A
// failed close still closes the descriptor, and a failed flush of the folder
// is ignored like a real one. The program itself never sets it; tests set it
// while no replacement runs, and clear it with an empty function.
using AtomicFault = std::function<int(AtomicStep)>;
void setAtomicFault(AtomicFault fault);

// Replaces `destination` (a path whose last element names the file; its
// folder must exist) with `bytes`. The temporary file is created
// exclusively in the destination's own folder, so the rename never
// crosses file systems and never reuses an existing file.
Status atomicReplace(const std::string& destination, std::string_view bytes, const AtomicFileOptions& options);

}  // namespace ombrel
