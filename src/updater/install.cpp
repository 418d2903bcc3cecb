/*
 * Carries an offered release from download to swap. installRelease decodes the key, makes a
 * private work folder and removes it afterwards; install fills that folder's "app" subfolder from
 * a delta or the full package and passes it to swapIn. The installed folder is handed to
 * applyDelta as its source and is the swap's destination. updatingEnabled uses the same folder
 * creation as a probe for write access.
 */
#include "updater/install.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <filesystem>

#include "common/log.h"
#include "updater/delta_apply.h"
#include "updater/download.h"
#include "updater/extract.h"
#include "updater/signature.h"
#include "updater/swap.h"

namespace ombrel::updater {
namespace {

namespace fs = std::filesystem;

// Gives at most ten digits. The name need not be unique, as mkdir in freshFolder detects a clash.
std::string randomDigits() {
  uint64_t value = 0;
  if (::getrandom(&value, sizeof value, 0) != sizeof value) value = static_cast<uint64_t>(::getpid()) * 2654435761u;
  return std::to_string(value % 10'000'000'000ull);
}

// Creates a fresh folder named `prefix` plus random digits, as the only
// owner of that name.
Result<std::string> freshFolder(const std::string& prefix, mode_t mode) {
  for (int attempt = 0;; ++attempt) {
    std::string path = prefix + randomDigits();
    if (::mkdir(path.c_str(), mode) == 0) return path;
    // Only a taken name is worth another try; attempts 0 to 100 make 101 in all.
    if (errno != EEXIST || attempt == 100) return failErrno();
  }
}

std::string parentOf(const std::string& folder) { return fs::path(folder).parent_path().string(); }
std::string nameOf(const std::string& folder) { return fs::path(folder).filename().string(); }

// A size missing from the feed arrives as 0 and is refused here, as are negative ones.
Status checkSize(int64_t size) {
  if (size < 1 || size > kMaxPackageSize) return fail(fmt::format("invalid size {}", size));
  return {};
}

// The install steps; the caller removes the work folder and wraps failures.
Status install(const InstallRequest& r, const PublicKey& key, const std::string& work) {
  const std::string app = work + "/app";
  bool installed = false;
  for (const FeedDelta& delta : r.release.deltas) {
    if (delta.from != r.currentVersion) continue;
    // The lambda confines TRY's early returns, so a failed delta ends up in `applied` and does not
    // leave install.
    Status applied = [&]() -> Status {
      TRY(checkSize(delta.package.size));
      TRY(downloadPackage(r.fetch, delta.package, key, work + "/update.delta", r.progress));
      return applyDelta({work + "/update.delta", r.installFolder, app, r.currentVersion, r.release.version});
    }();
    if (applied) {
      installed = true;
    } else {
      // Checked first, or a cancelled delta would start the full download.
      if (r.cancel && r.cancel->cancelled()) return fail(cancelledError());
      logLine("ovato: downloading the whole update, as its delta update failed: " + applied.error().text());
      std::error_code ignored;
      // InstallTree::create fails on an existing folder, so a partly built one must go before the
      // full package is unpacked.
      fs::remove_all(app, ignored);
      fs::remove(work + "/update.delta", ignored);
    }
    // Only the first delta for the running version is tried, whether or not it worked.
    break;
  }
  if (!installed) {
    TRY(checkSize(r.release.package.size));
    TRY(downloadPackage(r.fetch, r.release.package, key, work + "/update.tar.gz", r.progress));
    if (r.cancel && r.cancel->cancelled()) return fail(cancelledError());
    TRY(extractPackage(work + "/update.tar.gz", app));
  }
  // The last point where a cancellation counts, since swapIn is not given the cancellation object.
  if (r.cancel && r.cancel->cancelled()) return fail(cancelledError());
  return swapIn(app, r.installFolder);
}

}  // namespace

Status installRelease(const InstallRequest& r) {
  auto wrap = [](const Error& cause) {
    return std::unexpected(Error::wrap("ovato: installing the update: %w", cause));
  };
  auto key = decodePublicKey(r.publicKey);
  if (!key) return wrap(key.error());
  // For an installation in /opt/app this makes /opt/.app.update- plus digits, open to its owner
  // only.
  auto work = freshFolder(parentOf(r.installFolder) + "/." + nameOf(r.installFolder) + ".update-", 0700);
  if (!work) return wrap(Error::wrap("cannot write next to the app: %w", work.error()));
  Status result = install(r, *key, *work);
  std::error_code ignored;
  // Cleanup errors are dropped so that they cannot replace the result of the installation.
  fs::remove_all(*work, ignored);
  if (!result) return wrap(result.error());
  return {};
}

std::string installationFolder(const std::string& executablePath) {
  std::error_code ec;
  fs::path resolved = fs::canonical(executablePath, ec);
  return ec ? std::string() : resolved.parent_path().string();
}

bool updatingEnabled(const std::string& feedUrl, const std::string& publicKey, bool releaseBuild,
                     const std::string& installFolder) {
  // The plain tests come first, so the disk is touched only when they pass. An empty folder is
  // what installationFolder returns on failure.
  if (feedUrl.empty() || publicKey.empty() || !releaseBuild || installFolder.empty()) return false;
  auto probe = freshFolder(parentOf(installFolder) + "/.ovato-update-", 0700);
  if (!probe) return false;
  ::rmdir(probe->c_str());
  return true;
}

}  // namespace ombrel::updater
