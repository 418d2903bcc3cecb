// The update feed: its name, decoding with the 1 MiB cap, hostile and
// incomplete documents, dates, and whether it offers an update.
#include <gtest/gtest.h>

#include "updater/feed.h"
#include "updater/rfc3339.h"

namespace ombrel::updater {
namespace {

using namespace std::chrono;

// In this raw string each \n stays a JSON escape, which the decoder turns into a line break. The
// members "previous" and "somethingNew" are there to show that a feed with content the decoder
// does not use is still accepted.
const char* kFull = R"({
  "version": "v1.0.1",
  "notes": "# Fixes\n\n- faster",
  "date": "2025-03-01T09:05:00.25+08:00",
  "url": "https://example.org/ombrel/ombrel-1.0.1.tar.gz",
  "size": 1234,
  "signature": "c2lnbmF0dXJl",
  "deltas": [{"from": "1.0.0", "url": "https://example.org/d", "size": 99, "signature": "ZGVsdGE="}],
  "previous": [{"version": "0.9.0", "url": "u", "size": 1, "signature": "s"}],
  "somethingNew": {"ignored": true}
})";

// The name follows the processor the test is compiled for, chosen by the preprocessor and not
// probed at run time.
TEST(UpdaterFeed, NameFollowsTheBuildsProcessor) {
#if defined(__x86_64__)
  EXPECT_EQ(feedName(), "update-linux-amd64.json");
#else
  EXPECT_EQ(feedName(), "update-linux-arm64.json");
#endif
  // Base addresses with and without a trailing slash must give the same URL, with a single slash
  // before the name.
  EXPECT_EQ(feedUrl("https://example.org/ombrel"), "https://example.org/ombrel/" + feedName());
  EXPECT_EQ(feedUrl("https://example.org/ombrel/"), "https://example.org/ombrel/" + feedName());
}

TEST(UpdaterFeed, DecodesEveryMember) {
  auto feed = decodeFeed(kFull);
  ASSERT_TRUE(feed) << feed.error().text();
  // The leading "v" is kept as written; decoding does not normalise versions.
  EXPECT_EQ(feed->version, "v1.0.1");
  EXPECT_EQ(feed->notes, "# Fixes\n\n- faster");
  ASSERT_TRUE(feed->date);
  // The offset is taken off to reach UTC: 09:05:00.25 at +08:00 is 01:05:00.25.
  EXPECT_EQ(*feed->date, Timestamp(sys_days(2025y / March / 1) + hours(1) + minutes(5) + milliseconds(250)));
  EXPECT_EQ(feed->package.url, "https://example.org/ombrel/ombrel-1.0.1.tar.gz");
  EXPECT_EQ(feed->package.size, 1234);
  EXPECT_EQ(feed->package.signature, "c2lnbmF0dXJl");
  ASSERT_EQ(feed->deltas.size(), 1u);
  EXPECT_EQ(feed->deltas[0].from, "1.0.0");
  EXPECT_EQ(feed->deltas[0].package.url, "https://example.org/d");
  EXPECT_EQ(feed->deltas[0].package.size, 99);
  EXPECT_EQ(feed->deltas[0].package.signature, "ZGVsdGE=");
}

TEST(UpdaterFeed, RefusesDocumentsThatDoNotDecode) {
  // Members are checked for type, not converted: a quoted "12" or 1.5 is no size.
  // 18446744073709551615 is the largest unsigned 64-bit number, too big for a signed one, and must
  // be refused rather than wrap to -1. The byte \xff is never valid in UTF-8, so it fails as JSON.
  const std::pair<std::string, std::string> cases[] = {
      {"", "the update feed is not valid JSON"},
      {"{\"version\": \"1.0.1\"", "the update feed is not valid JSON"},
      {"[1, 2]", "the update feed is not a JSON object"},
      {R"({"version": 2})", "the update feed's version is not a text"},
      {R"({"url": ["x"]})", "the update feed's url is not a text"},
      {R"({"size": "12"})", "the update feed's size is not an integer"},
      {R"({"size": 1.5})", "the update feed's size is not an integer"},
      {R"({"size": 18446744073709551615})", "the update feed's size is not an integer"},
      {R"({"deltas": {}})", "the update feed's deltas is not an array"},
      {R"({"deltas": [3]})", "a delta of the update feed is not an object"},
      {R"({"deltas": [{"from": 1}]})", "a delta's from is not a text"},
      {"{\"version\": \"\xff\"}", "the update feed is not valid JSON"},
      // Deep nesting is refused by type, not by exhausting the stack.
      {"{\"notes\": " + std::string(200000, '[') + std::string(200000, ']') + "}",
       "the update feed's notes is not a text"},
  };
  // Failure messages show only the first 60 characters, because the nested case is over 400,000
  // long.
  for (const auto& [body, want] : cases) {
    auto feed = decodeFeed(body);
    ASSERT_FALSE(feed) << body.substr(0, 60);
    EXPECT_EQ(feed.error().text(), want) << body.substr(0, 60);
  }
}

TEST(UpdaterFeed, ReadsAtMostOneMebibyte) {
  std::string body = kFull;
  // Spaces after the object are valid JSON, so the padded document has exactly kFeedLimit bytes
  // and still decodes. One more space changes nothing but the length.
  body += std::string(kFeedLimit - body.size(), ' ');
  EXPECT_TRUE(decodeFeed(body));
  body += ' ';
  auto longer = decodeFeed(body);
  ASSERT_FALSE(longer);
  EXPECT_EQ(longer.error().text(), "the update feed is longer than 1 MiB");
}

TEST(UpdaterFeed, NullAndNegativeValuesDecodeAndAreJudgedLater) {
  // A null counts like a missing member, giving an empty version and no deltas. The negative size
  // comes through as it is, since decoding checks types and not ranges; an empty version is then
  // turned down by offeredRelease as an incomplete manifest.
  auto feed = decodeFeed(R"({"version": null, "size": -5, "deltas": null})");
  ASSERT_TRUE(feed) << feed.error().text();
  EXPECT_EQ(feed->version, "");
  EXPECT_EQ(feed->package.size, -5);
  EXPECT_TRUE(feed->deltas.empty());
}

TEST(UpdaterFeed, DateThatDoesNotParseCountsAsNone) {
  // Each text breaks one rule: 2025 has no 29 February, the hour stops at 23, the separator must
  // be a T, the offset is required and needs its colon, and a dot needs digits after it. Signed
  // 64-bit nanoseconds since 1970 run out late on 11 April 2262, so the following midnight no
  // longer fits.
  const char* bad[] = {"yesterday", "2025-02-29T00:00:00Z", "2025-03-01 09:05:00Z", "2025-03-01T24:00:00Z",
                       "2025-03-01T09:05:00", "2025-03-01T09:05:00.Z", "2025-03-01T09:05:00+0800",
                       "2025-03-01T09:05:00Zjunk", "2025-13-01T09:05:00Z", "",
                       // Valid text, but beyond the instants a timestamp holds.
                       "9999-12-31T23:59:59Z", "1000-01-01T00:00:00Z", "2262-04-12T00:00:00Z"};
  for (const char* date : bad) {
    // The feed itself still decodes, so a bad date never costs the user an update.
    auto feed = decodeFeed(std::string(R"({"version": "1", "date": ")") + date + "\"}");
    ASSERT_TRUE(feed) << date;
    EXPECT_FALSE(feed->date) << date;
  }
  // RFC 3339 allows a lower-case t and z, and 2024 is a leap year. Nine decimals fill the
  // timestamp's nanosecond precision without rounding.
  auto leap = decodeFeed(R"({"date": "2024-02-29t23:59:59.999999999z"})");
  ASSERT_TRUE(leap && leap->date);
  EXPECT_EQ(*leap->date, Timestamp(sys_days(2024y / February / 29) + hours(23) + minutes(59) + seconds(59) +
                                   nanoseconds(999'999'999)));
  // Close to the upper limit but still inside it, so the range check must not refuse the whole
  // year 2262.
  auto late = parseRfc3339("2262-01-01T00:00:00Z");
  ASSERT_TRUE(late);
  EXPECT_EQ(*late, Timestamp(sys_days(2262y / January / 1)));
  // A negative offset is added to reach UTC: midnight at -05:30 is 05:30 the same day.
  auto west = parseRfc3339("2025-01-01T00:00:00-05:30");
  ASSERT_TRUE(west);
  EXPECT_EQ(*west, Timestamp(sys_days(2025y / January / 1) + hours(5) + minutes(30)));
}

TEST(UpdaterFeed, OffersOnlyAGreaterVersion) {
  // Holds just the members an offer requires; size and date are left out and the release is
  // offered all the same.
  auto feedWith = [](const std::string& version) {
    return R"({"version": ")" + version + R"(", "url": "https://example.org/p", "signature": "AA=="})";
  };
  // A pre-release sorts below its release, so 1.0.0-rc.1 is older than 1.0.0, and build metadata
  // does not count, so 1.0.0+build.5 is equal to it. Neither is an error: the check succeeds with
  // nothing to offer.
  for (const char* notNewer : {"1.0.0", "0.9.9", "1.0.0-rc.1", "1.0.0+build.5"}) {
    auto offered = offeredRelease(feedWith(notNewer), "1.0.0");
    ASSERT_TRUE(offered) << notNewer;
    EXPECT_FALSE(*offered) << notNewer;
  }
  auto offered = offeredRelease(feedWith("v1.0.1"), "1.0.0");
  ASSERT_TRUE(offered && *offered);
  // The "v" does not disturb the comparison, and it stays in the version handed back.
  EXPECT_EQ((*offered)->version, "v1.0.1");
}

TEST(UpdaterFeed, IncompleteOrUndecodableFeedsFailTheCheck) {
  // The version, URL and signature are each required, and an empty version counts as missing.
  // Every failure carries the same prefix, whether the feed was incomplete or could not be
  // decoded.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"version": "2.0.0", "url": "https://example.org/p"})", "ovato: checking for updates: incomplete manifest"},
      {R"({"version": "2.0.0", "signature": "AA=="})", "ovato: checking for updates: incomplete manifest"},
      {R"({"url": "https://example.org/p", "signature": "AA=="})", "ovato: checking for updates: incomplete manifest"},
      {R"({"version": "", "url": "u", "signature": "s"})", "ovato: checking for updates: incomplete manifest"},
      {"not json", "ovato: checking for updates: the update feed is not valid JSON"},
  };
  for (const auto& [body, want] : cases) {
    auto offered = offeredRelease(body, "1.0.0");
    ASSERT_FALSE(offered) << body;
    EXPECT_EQ(offered.error().text(), want);
  }
  // The decoding error stays recognisable as the cause.
  auto undecodable = offeredRelease("[]", "1.0.0");
  ASSERT_FALSE(undecodable);
  // cause() returns a pointer, so it is checked with an assertion that ends the test before the
  // next line dereferences it.
  ASSERT_NE(undecodable.error().cause(), nullptr);
  EXPECT_EQ(undecodable.error().cause()->text(), "the update feed is not a JSON object");
}

}  // namespace
}  // namespace ombrel::updater
