// The document's file watcher on Linux: watches one file through inotify
// and hands out its changes in batches, behind the shell's watcher
// interface (shell/watcher.h); the GTK shell hands it out for the session's
// watch. It owns an inotify instance, a wake-up descriptor and one worker
// thread that reads the events and times the batches; it knows nothing of
// the toolkit.
//
// What is watched. The file's folder is watched and its events are
// filtered by the file's name, so a file that another program replaces by
// writing a temporary file and renaming it over the path is noticed every
// time, as are deletion, creation and moves onto or away from the path.
// The file's own inode is watched as well and the watch follows the inode
// that the path names after every replacement, so writes through a hard
// link in another folder are noticed too. Reading the file causes nothing.
//
// Batches. A change opens a batch; the batch is ready after `debounce`
// without further changes, and never later than `maxDelay` after the
// change that opened it. A ready batch waits for next() as long as it has
// to; changes made meanwhile are gathered into the next batch, so nothing
// is lost while nobody waits. Every batch names the watched path alone.
//
// The end. The watch ends when the folder is deleted, moved away or
// unmounted, when reading events fails, or on close(). Changes seen before
// the folder went away are still delivered as a last batch; after that,
// next() fails and keeps failing. close() drops whatever was pending.
// An overflow of the inotify queue, where events were lost, counts as a
// change of the file rather than the end: the batch makes the caller read
// the file again; the watch ends only if the folder is no longer the one
// it started on.
//
// next() may run on any thread, also alongside close(); close() may be
// called any number of times, from any thread but the worker, and the
// destructor calls it.
#pragma once

#include <memory>
#include <string>

#include "common/error.h"
#include "shell/watcher.h"

namespace ombrel {

// Starts watching `path`, an absolute path with symbolic links resolved.
// The file need not exist; its folder must, and fails with the system's
// error when it cannot be watched.
Result<std::unique_ptr<shell::Watcher>> watchFile(const std::string& path, const shell::WatchOptions& options);

}  // namespace ombrel
