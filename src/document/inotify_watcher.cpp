#include "document/inotify_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "common/fd.h"
#include "common/paths.h"

namespace ombrel {
namespace {

using shell::WatchBatch;
using shell::Watcher;
using shell::WatchOptions;

using Clock = std::chrono::steady_clock;

// The folder's events: those on the file's name, and the folder's own end.
// IN_UNMOUNT and IN_IGNORED come without asking.
constexpr uint32_t kFolderMask = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM |
                                 IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t kFolderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;
// Folder events after which the name may stand for another inode.
constexpr uint32_t kNameRelinked = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE;
// The file's own inode: writes through any of its names. Reads and opens
// are left out, so that reading the file after a batch causes no batch.
constexpr uint32_t kFileMask = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t kFileWritten = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB;
constexpr uint32_t kFileUnlinked = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;

Error folderGoneError() { return Error::message("文件所在的文件夹已不可用"); }
Error closedError() { return Error::message("文件监听已关闭"); }
Error cancelledError() { return Error::message("等待已取消"); }

// What next(), the worker and the cancel callbacks share. A callback may
// still run after next() has removed it, so they hold this by shared_ptr
// and it outlives the watcher when needed.
struct Shared {
  explicit Shared(std::string path) : path(std::move(path)) {}
  const std::string path;
  std::mutex mu;
  std::condition_variable cv;
  bool ready = false;  // a batch waits for next()
  bool ended = false;  // the worker has stopped; endError says why
  bool closed = false;
  Error endError;
};

// What one drain of the inotify queue found.
struct Found {
  bool changed = false;     // the file changed
  bool relinked = false;    // the name may stand for another inode now
  bool overflow = false;    // events were lost
  bool folderGone = false;  // the folder was deleted, moved away or unmounted
};

class InotifyWatcher final : public Watcher {
 public:
  InotifyWatcher(std::string path, std::string name, const WatchOptions& options, UniqueFd inotify, UniqueFd wake,
                 int folderWd, dev_t folderDev, ino_t folderIno)
      : shared_(std::make_shared<Shared>(std::move(path))),
        name_(std::move(name)),
        options_(options),
        inotify_(std::move(inotify)),
        wake_(std::move(wake)),
        folderWd_(folderWd),
        folderDev_(folderDev),
        folderIno_(folderIno) {}
  ~InotifyWatcher() override { close(); }

  Status start(std::string folder) {
    folder_ = std::move(folder);
    followFile();
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& e) { return fail(Error::system(e.code().value())); }
    return {};
  }

  Result<WatchBatch> next(Cancellation& cancel) override {
    // Only the local copy is used below, so a watcher destroyed right
    // after close() woke this call is not touched again.
    std::shared_ptr<Shared> shared = shared_;
    // Registered before taking the lock: an already cancelled context runs
    // the callback at once, and the callback takes the lock.
    int id = cancel.onCancel([shared] {
      std::lock_guard lock(shared->mu);
      shared->cv.notify_all();
    });
    Result<WatchBatch> result;
    {
      std::unique_lock lock(shared->mu);
      shared->cv.wait(lock, [&] { return shared->closed || shared->ready || shared->ended || cancel.cancelled(); });
      if (shared->closed) {
        result = fail(closedError());
      } else if (cancel.cancelled()) {
        result = fail(cancelledError());
      } else if (shared->ready) {
        shared->ready = false;
        result = WatchBatch{{shared->path}};
      } else {
        result = fail(shared->endError);
      }
    }
    cancel.remove(id);
    return result;
  }

  void close() override {
    std::lock_guard closing(closeMu_);
    {
      std::lock_guard lock(shared_->mu);
      shared_->closed = true;
    }
    shared_->cv.notify_all();
    if (thread_.joinable()) {
      uint64_t one = 1;
      while (::write(wake_.get(), &one, sizeof one) < 0 && errno == EINTR) {}
      thread_.join();
    }
    inotify_.reset();
    wake_.reset();
  }

 private:
  // The worker: reads events, opens a batch on the first change, and makes
  // it ready after the debounce or the maximum delay, whichever is first.
  void run() {
    bool pending = false;     // a batch is open
    Clock::time_point first;  // the change that opened it
    Clock::time_point last;   // the latest change in it
    auto due = [&] { return std::min(last + options_.debounce, first + options_.maxDelay); };
    for (;;) {
      timespec timeout{};
      timespec* wait = nullptr;
      if (pending) {
        auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::max(due() - Clock::now(), Clock::duration::zero()));
        timeout.tv_sec = left.count() / 1'000'000'000;
        timeout.tv_nsec = left.count() % 1'000'000'000;
        wait = &timeout;
      }
      pollfd fds[2] = {{inotify_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
      if (::ppoll(fds, 2, wait, nullptr) < 0) {
        if (errno == EINTR) continue;
        return finish(Error::system(errno), pending);
      }
      if (fds[1].revents != 0) return;  // close()
      if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return finish(Error::system(EIO), pending);
      if (fds[0].revents & POLLIN) {
        Result<Found> found = drain();
        if (!found) return finish(found.error(), pending);
        // Lost events may have hidden the folder's end or a replacement.
        if (found->overflow && !sameFolder()) found->folderGone = true;
        if (found->relinked || found->overflow) followFile();
        if (found->changed || found->overflow) {
          last = Clock::now();
          if (!pending) first = last;
          pending = true;
        }
        if (found->folderGone) return finish(folderGoneError(), pending);
      }
      if (pending && Clock::now() >= due()) {
        {
          std::lock_guard lock(shared_->mu);
          shared_->ready = true;
        }
        shared_->cv.notify_all();
        pending = false;
      }
    }
  }

  // Reads every queued event.
  Result<Found> drain() {
    Found found;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
      ssize_t n = ::read(inotify_.get(), buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return found;
        return failErrno();
      }
      if (n == 0) return found;
      for (const char* at = buffer; at < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        at += sizeof(inotify_event) + event->len;
        classify(*event, found);
      }
    }
  }

  void classify(const inotify_event& event, Found& found) {
    if (event.mask & IN_Q_OVERFLOW) {
      found.overflow = true;
    } else if (event.wd == folderWd_) {
      if (event.mask & kFolderGone) {
        found.folderGone = true;
      } else if (event.len > 0 && std::strcmp(event.name, name_.c_str()) == 0) {
        // The name is padded with NULs, so it compares as a C string.
        found.changed = true;
        if (event.mask & kNameRelinked) found.relinked = true;
      }
    } else if (event.wd == fileWd_) {
      if (event.mask & kFileWritten) found.changed = true;
      if (event.mask & kFileUnlinked) found.relinked = true;
      if (event.mask & IN_IGNORED) fileWd_ = -1;  // the kernel dropped it with the inode
    }
    // Anything else belongs to an inode the name no longer stands for.
  }

  // Watches the inode the path names now, and stops watching the one it
  // named before, so that writes through another name of a former file
  // cause nothing.
  void followFile() {
    int wd = ::inotify_add_watch(inotify_.get(), shared_->path.c_str(), kFileMask);
    if (fileWd_ >= 0 && wd != fileWd_) ::inotify_rm_watch(inotify_.get(), fileWd_);
    fileWd_ = wd >= 0 ? wd : -1;
  }

  bool sameFolder() const {
    struct stat st {};
    return ::stat(folder_.c_str(), &st) == 0 && st.st_dev == folderDev_ && st.st_ino == folderIno_;
  }

  // Ends the watch; changes already seen become the last batch.
  void finish(Error error, bool pending) {
    {
      std::lock_guard lock(shared_->mu);
      if (pending) shared_->ready = true;
      shared_->ended = true;
      shared_->endError = std::move(error);
    }
    shared_->cv.notify_all();
  }

  const std::shared_ptr<Shared> shared_;
  const std::string name_;
  const WatchOptions options_;
  std::string folder_;
  UniqueFd inotify_;
  UniqueFd wake_;  // an eventfd that close() signals to stop the worker
  const int folderWd_;
  int fileWd_ = -1;  // the worker's alone once it runs
  const dev_t folderDev_;
  const ino_t folderIno_;
  std::mutex closeMu_;  // lets one close() join the worker while others wait
  std::thread thread_;
};

}  // namespace

Result<std::unique_ptr<Watcher>> watchFile(const std::string& path, const WatchOptions& options) {
  auto slash = path.rfind('/');
  std::string folder = folderAsWritten(path);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return fail(Error::system(EISDIR));

  UniqueFd inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!inotify) return failErrno();
  UniqueFd wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!wake) return failErrno();
  int folderWd = ::inotify_add_watch(inotify.get(), folder.c_str(), kFolderMask);
  if (folderWd < 0) return failErrno();
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return failErrno();

  auto watcher = std::make_unique<InotifyWatcher>(path, std::move(name), options, std::move(inotify), std::move(wake),
                                                  folderWd, st.st_dev, st.st_ino);
  TRY(watcher->start(std::move(folder)));
  return std::unique_ptr<Watcher>(std::move(watcher));
}

}  // namespace ombrel
