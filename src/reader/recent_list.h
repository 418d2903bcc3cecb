// The recent documents as the Reader keeps them: the store "recent.json" in
// the per-user data folder, created on first use (a failure to create it is
// kept for the run and returned by every later call on the list), and the
// recording of every loaded document in it and in the system's recent list.
// Owns the store and its once-only guard; the store has its own lock.
// Borrows the shell.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/error.h"
#include "history/recent.h"
#include "shell/shell.h"

namespace ombrel {

class RecentList {
 public:
  explicit RecentList(shell::Shell& shell) : shell_(shell) {}

  Result<std::vector<RecentDocument>> list();
  // Whether `path` is an entry of the list, byte for byte.
  Result<bool> listed(const std::string& path);
  Status remove(const std::string& path);
  // Empties the list and the system's recent list.
  Status clear();
  // Adds a loaded document to the system's recent list and to the store; a
  // store that cannot be updated is logged, never reported.
  void record(const std::string& path);

 private:
  Result<RecentStore*> store();

  shell::Shell& shell_;
  std::once_flag once_;
  std::unique_ptr<RecentStore> store_;
  Error error_;
};

}  // namespace ombrel
