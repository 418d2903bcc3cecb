// Watching one file for changes, as the shell offers it: changes are
// gathered into batches with a debounce and a maximum delay.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "common/cancel.h"
#include "common/error.h"

namespace ombrel::shell {

struct WatchOptions {
  std::chrono::milliseconds debounce{100};
  std::chrono::milliseconds maxDelay{500};
};

struct WatchBatch {
  std::vector<std::string> paths;
};

class Watcher {
 public:
  virtual ~Watcher() = default;
  // Waits for the next batch. Fails when the watch has ended (the watched
  // file's folder went away, or the watch was closed) and when `cancel`
  // is cancelled; the caller tells the two apart through `cancel`.
  virtual Result<WatchBatch> next(Cancellation& cancel) = 0;
  virtual void close() = 0;
};

}  // namespace ombrel::shell
