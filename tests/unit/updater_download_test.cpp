// Downloads: the size and signature checks and throttled progress of the
// package download, and the HTTPS client against a server on 127.0.0.1
// (status errors, redirects, the address rule, the User-Agent and a prompt
// cancellation of a stalled transfer).
#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>
#include <future>

#include "support/scratch.h"
#include "unit/updater_http_server.h"
#include "updater/check.h"
#include "updater/download.h"
#include "updater/http_fetch.h"

namespace ombrel::updater {
namespace {

using testing::readFile;
using testing::Scratch;
using testing::TestServer;

// The length sodium_base64_encoded_len reports includes the terminating NUL that sodium_bin2base64
// writes, so the last character is dropped to leave plain text. A 64-byte signature needs a buffer
// of 89 bytes and comes back as 88 characters.
std::string base64(const unsigned char* bytes, size_t size) {
  std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
  return out;
}

// Each instance draws its own random key pair, so two instances never vouch for each other's
// signatures; the tests use a second one to stand for a foreign signer.
struct Keys {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  Keys() {
    // libsodium has to be initialised before its other functions are used, so this comes ahead of
    // the key generation.
    initSodium();
    crypto_sign_keypair(pk, sk);
  }
  PublicKey publicKey() const {
    PublicKey key;
    std::copy(std::begin(pk), std::end(pk), key.begin());
    return key;
  }
  // Signs the SHA-256 digest of the bytes rather than the bytes themselves, which is the form
  // downloadPackage accepts.
  std::string signDigestOf(std::string_view bytes) const {
    Sha256 hash;
    hash.update(bytes);
    Digest digest = hash.finish();
    return sign(digest.data(), digest.size());
  }
  // Signs exactly the bytes given. The length output may be null because a detached signature has
  // the fixed size crypto_sign_BYTES.
  std::string sign(const void* message, size_t size) const {
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, static_cast<const unsigned char*>(message), size, sk);
    return base64(signature, sizeof signature);
  }
};

// Serves `body` from memory in pieces of `piece` bytes.
Fetch memoryFetch(std::string body, size_t piece = 1000) {
  // The closure owns the body, so the Fetch outlives the caller's string and can be run again. A
  // sink that returns false ends the loop with success, not an error, which leaves the caller to
  // notice that the body was cut short.
  return [body = std::move(body), piece](const std::string&, const BodySink& sink) -> Status {
    // substr clamps at the end, so 50,001 bytes in pieces of 1000 arrive as 50 full pieces and one
    // of a single byte.
    for (size_t at = 0; at < body.size(); at += piece)
      if (!sink(std::string_view(body).substr(at, piece))) return {};
    return {};
  };
}

TEST(UpdaterDownload, ChecksSizeAndSignature) {
  Scratch work;
  Keys keys, other;
  const std::string package(50000, 'p');
  const std::string target = work / "update.tar.gz";
  // Varies what is served, the size announced and the signature independently; the URL is a
  // placeholder, since memoryFetch ignores it.
  auto download = [&](const std::string& served, int64_t size, const std::string& signature) {
    return downloadPackage(memoryFetch(served), {"https://example.org/p", size, signature}, keys.publicKey(), target,
                           nullptr);
  };

  auto ok = download(package, 50000, keys.signDigestOf(package));
  ASSERT_TRUE(ok) << ok.error().text();
  EXPECT_EQ(readFile(target), package);

  // The first two cases carry the right signature for the full package and miss the size by one
  // byte either way. The last two have the right size: one is signed by another key, the other by
  // the right key but over the package instead of its digest.
  const std::pair<Status, std::string> failures[] = {
      {download(package.substr(1), 50000, keys.signDigestOf(package)), "downloaded 49999 bytes, want 50000"},
      {download(package + "x", 50000, keys.signDigestOf(package)), "downloaded 50001 bytes, want 50000"},
      {download(package, 50000, other.signDigestOf(package)), "the update is not signed with the app's key"},
      {download(package, 50000, keys.sign(package.data(), package.size())),
       "the update is not signed with the app's key"},
  };
  for (const auto& [status, error] : failures) {
    ASSERT_FALSE(status) << error;
    EXPECT_EQ(status.error().text(), error);
  }
  // At most size + 1 bytes are ever written, however long the response.
  (void)download(std::string(10'000'000, 'x'), 100, keys.signDigestOf(package));
  // The first piece of 1000 bytes already passes the announced 100, so it is cut to 101: the one
  // extra byte is enough to tell that the response is too long. The file is still there after the
  // failed download, and nothing of the earlier 50,000 bytes remains in it.
  EXPECT_EQ(readFile(target).size(), 101u);
}

TEST(UpdaterDownload, FailuresKeepTheirCause) {
  Scratch work;
  Keys keys;
  const Error broken = Error::message("connection reset");
  // The inner closure copies afterBody because that parameter is gone once this lambda returns,
  // while broken lives in the test body and can be held by reference.
  auto fetchFailing = [&](bool afterBody) -> Fetch {
    return [&, afterBody](const std::string&, const BodySink& sink) -> Status {
      if (afterBody) sink("some");
      return fail(broken);
    };
  };
  // A failure before any body arrived is passed on with its text unchanged.
  auto before = downloadPackage(fetchFailing(false), {"u", 10, ""}, keys.publicKey(), work / "p", nullptr);
  ASSERT_FALSE(before);
  EXPECT_EQ(before.error().text(), "connection reset");
  // Once part of the body has arrived, the text gains a "downloading: " prefix, yet is() still
  // recognises the original error beneath it.
  auto during = downloadPackage(fetchFailing(true), {"u", 10, ""}, keys.publicKey(), work / "p", nullptr);
  ASSERT_FALSE(during);
  EXPECT_EQ(during.error().text(), "downloading: connection reset");
  EXPECT_TRUE(during.error().is(broken));
  // The fetch itself succeeds here; the error comes from the file, whose directory does not exist.
  auto unwritable = downloadPackage(memoryFetch("x"), {"u", 1, ""}, keys.publicKey(), work / "missing/p", nullptr);
  ASSERT_FALSE(unwritable);
  EXPECT_EQ(unwritable.error().text(), "downloading: No such file or directory");
}

TEST(UpdaterDownload, ProgressIsThrottled) {
  Scratch work;
  Keys keys;
  const std::string package(1'000'000, 'q');
  std::vector<std::pair<int64_t, int64_t>> reports;
  // Taken before the call, so the measured span covers every report and the bound below can only
  // be too generous, however slow the machine is.
  auto started = std::chrono::steady_clock::now();
  auto ok = downloadPackage(memoryFetch(package, 10), {"u", 1'000'000, keys.signDigestOf(package)}, keys.publicKey(),
                            work / "p", [&](int64_t done, int64_t total) { reports.emplace_back(done, total); });
  auto elapsed = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(ok) << ok.error().text();
  // 100,000 pieces, but no more than one report per 100 ms besides the last.
  ASSERT_FALSE(reports.empty());
  // Dividing two durations gives a whole number, rounded down. A run of 250 ms allows 2 reports
  // plus the final one, so 3.
  EXPECT_LE(reports.size(), static_cast<size_t>(elapsed / std::chrono::milliseconds(100)) + 1);
  // The final report comes even when the previous one was less than 100 ms ago, so a progress
  // display reaches its total.
  EXPECT_EQ(reports.back(), std::make_pair(int64_t{1'000'000}, int64_t{1'000'000}));
}

TEST(UpdaterHttp, OnlyHttpsOrThisMachine) {
  // Plain HTTP passes for localhost, any 127.x.x.x address and the IPv6 loopback, with or without
  // a port and in either letter case.
  for (const char* allowed : {"https://example.org/ombrel/update.json", "http://localhost:8080/x", "http://127.0.0.1/x",
                              "http://127.1.2.3/x", "http://[::1]:9/x", "HTTP://LOCALHOST/x"})
    EXPECT_TRUE(checkUpdateUrl(allowed)) << allowed;
  // localhost.example.org is the case that catches a comparison by prefix: it starts like the
  // local name but belongs to another host.
  for (const char* refused : {"http://example.org/ombrel", "http://192.0.2.1/feed", "ftp://example.org/x",
                              "file:///etc/passwd", "http://localhost.example.org/x", "not a url", ""}) {
    auto checked = checkUpdateUrl(refused);
    ASSERT_FALSE(checked) << refused;
    EXPECT_EQ(checked.error().text(), std::string("refusing to download ") + refused + ": updates need HTTPS");
  }
  EXPECT_EQ(userAgent("1.0.0"), "Ovato/0.5.1 Ombrel/1.0.0");
}

TEST(UpdaterHttp, FetchesFromALocalServer) {
  // The location of /moved is relative, so the client has to resolve it against the server's own
  // address before following it.
  TestServer server([&](const std::string& path) -> TestServer::Response {
    if (path == "/feed") return {.body = "feed body"};
    if (path == "/moved") return {.status = 302, .reason = "Found", .location = "/feed"};
    if (path == "/away") return {.status = 301, .reason = "Moved Permanently", .location = "http://example.org/feed"};
    if (path == "/loop") return {.status = 302, .reason = "Found", .location = "/loop"};
    return {.status = 404, .reason = "Not Found", .body = "no such page"};
  });
  auto cancel = Cancellation::create();
  Fetch fetch = httpFetch(userAgent("1.2.3"), cancel);
  // TRY returns the fetch's error from this lambda, so whatever body was collected before a
  // failure is dropped.
  auto get = [&](const std::string& path) -> Result<std::string> {
    std::string body;
    TRY(fetch(server.url(path), [&](std::string_view piece) {
      body += piece;
      return true;
    }));
    return body;
  };

  auto feed = get("/feed");
  ASSERT_TRUE(feed) << feed.error().text();
  EXPECT_EQ(*feed, "feed body");
  EXPECT_EQ(server.lastUserAgent(), "Ovato/0.5.1 Ombrel/1.2.3");

  auto moved = get("/moved");
  ASSERT_TRUE(moved) << moved.error().text();
  EXPECT_EQ(*moved, "feed body");

  // The error names the URL and the status line; the body of the 404 page is left out of it.
  auto missing = get("/missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "GET " + server.url("/missing") + ": 404 Not Found");

  // A redirect may not leave HTTPS or this machine; nothing is fetched there.
  auto away = get("/away");
  ASSERT_FALSE(away);
  EXPECT_EQ(away.error().text(), "refusing to download http://example.org/feed: updates need HTTPS");

  // This path redirects to itself, so only the limit on redirects ends the fetch.
  auto loop = get("/loop");
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error().text(), "GET " + server.url("/loop") + ": stopped after 10 redirects");

  // The fetch applies the address rule to the first URL as well, so a caller need not run
  // checkUpdateUrl beforehand.
  auto refused = fetch("http://192.0.2.1/feed", [](std::string_view) { return true; });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "refusing to download http://192.0.2.1/feed: updates need HTTPS");
}

TEST(UpdaterHttp, ChecksTheFeedOfThisProcessor) {
  std::string feed = R"({"version": "1.0.1", "url": "https://example.org/p", "signature": "AA==", "size": 5})";
  // The paths are built with feedName(), so the test holds on whichever processor it is compiled
  // for.
  TestServer server([&](const std::string& path) -> TestServer::Response {
    if (path == "/ombrel/" + feedName()) return {.body = feed};
    // Trailing spaces keep the JSON valid, so the length alone is what gets this feed refused.
    if (path == "/long/" + feedName()) return {.body = feed + std::string(kFeedLimit, ' ')};
    if (path == "/incomplete/" + feedName()) return {.body = R"({"version": "1.0.1"})"};
    return {.status = 404, .reason = "Not Found"};
  });
  Fetch fetch = httpFetch(userAgent("1.0.0"), Cancellation::create());

  // The outer result tells whether the check worked and the inner value whether there is a release
  // to offer. With the running version equal to the feed's, the check succeeds and offers nothing.
  auto offered = checkForUpdate(fetch, server.url("/ombrel"), "1.0.0");
  ASSERT_TRUE(offered && *offered);
  EXPECT_EQ((*offered)->version, "1.0.1");
  auto same = checkForUpdate(fetch, server.url("/ombrel"), "1.0.1");
  ASSERT_TRUE(same);
  EXPECT_FALSE(*same);

  const std::pair<std::string, std::string> failures[] = {
      {server.url("/long"), "ovato: checking for updates: the update feed is longer than 1 MiB"},
      {server.url("/incomplete"), "ovato: checking for updates: incomplete manifest"},
      {server.url("/gone"),
       "ovato: checking for updates: GET " + server.url("/gone/" + feedName()) + ": 404 Not Found"},
      {"http://example.org/ombrel", "ovato: checking for updates: refusing to download http://example.org/ombrel/" +
                                        feedName() + ": updates need HTTPS"},
  };
  for (const auto& [base, error] : failures) {
    auto checked = checkForUpdate(fetch, base, "1.0.0");
    ASSERT_FALSE(checked) << base;
    EXPECT_EQ(checked.error().text(), error);
  }
}

TEST(UpdaterHttp, CancellingAbortsAStalledTransfer) {
  TestServer server(
      [](const std::string&) { return TestServer::Response{.body = std::string(100000, 's'), .stall = true}; });
  auto cancel = Cancellation::create();
  Fetch fetch = httpFetch(userAgent("1.0.0"), cancel);
  // A plain integer suffices although the fetch's thread writes it: this thread reads it only
  // after result.get(), which orders the two.
  size_t received = 0;
  // The async policy is needed, since a deferred task would not start until get() and
  // waitForStall() would wait for a request that was never sent. The future is declared after the
  // server, so its destructor joins the transfer first if an assertion leaves the test early.
  auto result = std::async(std::launch::async, [&] {
    return fetch(server.url("/package"), [&](std::string_view piece) {
      received += piece.size();
      return true;
    });
  });
  // Cancelling only after the stall makes sure a transfer under way is interrupted, not one that
  // has yet to start.
  server.waitForStall();
  auto cancelledAt = std::chrono::steady_clock::now();
  cancel->cancel();
  // The transfer's wait lasts up to 10 s unless the cancellation wakes it;
  // this bound only tells a missed wake-up from a prompt one.
  ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  std::printf("cancelled a stalled transfer in %lld ms\n",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - cancelledAt)
                      .count()));
  Status status = result.get();
  ASSERT_FALSE(status);
  // A cancellation carries its own error, so callers can tell it from a network failure.
  EXPECT_TRUE(status.error().is(cancelledError()));
  EXPECT_LE(received, 50000u);
}

}  // namespace
}  // namespace ombrel::updater
