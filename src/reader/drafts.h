// The drafts keeper: the key of the current editing context and the store
// of recovery drafts ("recovery" in the per-user data folder) that mirror
// unsaved text, one file per key.
//
// Owns the key, the stopped flag and their lock `mu_`, a leaf lock held
// only to read or change them, never across file input or output. Borrows
// the shell (the data folder) and the window slot (notices).
//
// Writing, listing and deleting drafts runs under the document session's
// operation lock (the Reader runs these calls there), so that a draft never
// outlives the editing context that a document operation ends. The UI
// thread never takes that lock: closing and quitting clear the key here and
// delete its draft without any lock, and a sync that was writing meanwhile
// sees the key gone and deletes what it wrote.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "reader/window_slot.h"
#include "recovery/recovery.h"
#include "shell/shell.h"

namespace ombrel {

class DraftsKeeper {
 public:
  DraftsKeeper(shell::Shell& shell, WindowSlot& window) : shell_(shell), window_(window) {}

  std::string key();
  void setKey(std::string key);
  // A fresh key in place of a key that is set; nothing when none is set.
  // Returns the key now in force.
  std::string renewKey();
  // From now on no sync writes or deletes anything: the program is closing
  // or the user agreed to quit.
  void stop();

  // Writes (keep) or deletes the draft of `key` while it is the current key;
  // otherwise does nothing. `originalPath` is the open document's path. The
  // caller holds the session's operation lock.
  Status sync(const std::string& key, const std::string& name, const std::string& markdown, bool keep,
              const std::string& originalPath);
  // The drafts left in the store; the caller holds the session's operation lock.
  Result<std::vector<RecoveryDraft>> list();
  // Deletes a draft that is not the current one; the caller holds the
  // session's operation lock.
  Status remove(const std::string& id);
  Result<RecoveryDraft> read(const std::string& id);
  // Stores `draft` again and makes its id the current key; the caller holds
  // the session's operation lock.
  Status adopt(const RecoveryDraft& draft);
  // Deletes the current key's draft before a document operation changes the
  // editing context; a failure becomes a notice. The caller holds the
  // session's operation lock.
  void dropActive();
  // Deletes the current key's draft and forgets the key, so that later syncs
  // write nothing; for closing and quitting, on the UI thread, with no lock
  // held across the deletion.
  void discardActive();

 private:
  Result<RecoveryStore> store();
  void drop(const std::string& key);

  shell::Shell& shell_;
  WindowSlot& window_;

  std::mutex mu_;
  std::string key_;
  bool stopped_ = false;
};

}  // namespace ombrel
