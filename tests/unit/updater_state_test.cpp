// The updater's state file and the schedule's arithmetic: what is written
// (one line, zero values left out), what is read back, the defaults for
// anything that is not such a file, and when the next automatic check is due.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "support/scratch.h"
#include "updater/rfc3339.h"
#include "updater/schedule.h"
#include "updater/state.h"

namespace ombrel::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::readFile;
using testing::Scratch;

// Dereferences the parse result unchecked, so it takes only valid times. The cast gives the
// duration that the state and the schedule use.
WallTime at(const char* rfc3339) { return std::chrono::time_point_cast<WallTime::duration>(*parseRfc3339(rfc3339)); }

TEST(UpdaterState, WritesOneLineWithoutZeroValuesAndReadsItBack) {
  struct Case {
    const char* what;
    UpdaterState state;
    std::vector<std::string> keys;
  };
  UpdaterState full;
  full.automaticChecks = true;
  full.automaticDownloads = true;
  full.skippedVersion = "2.0.0";
  // The quarter second has to survive the round trip below, since the decoded state is compared as
  // a whole.
  full.lastCheck = at("2025-03-01T09:05:00.25Z");
  UpdaterState off;
  // Unset and false are different here: unset means that checks are on, so an explicit false has
  // to be written or the user's choice would be lost.
  off.automaticChecks = false;
  const Case cases[] = {
      {"defaults", {}, {}},
      {"switch turned off is kept", off, {"automaticChecks"}},
      {"everything", full, {"automaticChecks", "automaticDownloads", "lastCheck", "skippedVersion"}},
  };
  for (const Case& c : cases) {
    std::string text = encodeState(c.state);
    EXPECT_EQ(text.find('\n'), std::string::npos) << c.what;
    auto json = nlohmann::json::parse(text);
    std::vector<std::string> keys;
    // The JSON library walks an object in sorted key order, so the expected lists are alphabetical
    // and do not show the order of assignment.
    for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, c.keys) << c.what;
    EXPECT_EQ(decodeState(text), c.state) << c.what;
  }
  EXPECT_EQ(encodeState({}), "{}");
  EXPECT_TRUE(UpdaterState{}.checksOn());
  EXPECT_FALSE(off.checksOn());
}

TEST(UpdaterState, TimesCarryFractionsAndAnOffset) {
  // Nine digits, down to the nanosecond, so that any rounding on the way would show.
  std::string text = formatStateTime(at("2025-03-01T09:05:00.123456789Z"));
  // Whatever the machine's zone, the text names the same instant.
  EXPECT_EQ(parseRfc3339(text), parseRfc3339("2025-03-01T09:05:00.123456789Z")) << text;
  EXPECT_NE(text.find(".123456789"), std::string::npos) << text;
  // A whole second is written without a fraction, not with trailing zeros.
  EXPECT_EQ(formatStateTime(at("2025-03-01T09:05:07Z")).find('.'), std::string::npos);
}

TEST(UpdaterState, AnythingButAStateDocumentGivesTheDefaults) {
  const char* texts[] = {
      "",
      "not json",
      "[]",
      "null",
      "{\"automaticChecks\":",
      "{\"automaticChecks\":\"no\"}",
      "{\"automaticDownloads\":1}",
      "{\"skippedVersion\":false}",
      "{\"lastCheck\":\"yesterday\"}",
      "{\"automaticChecks\":false,\"lastCheck\":42}",
  };
  // One member of the wrong type discards the whole document: in the last text automaticChecks is
  // a valid false, yet the result is the plain default.
  for (const char* text : texts) EXPECT_EQ(decodeState(text), UpdaterState{}) << text;
  // Unknown members and nulls are no reason to forget the rest.
  UpdaterState kept = decodeState(R"({"automaticChecks":false,"other":[1],"skippedVersion":null})");
  EXPECT_EQ(kept.automaticChecks, false);
}

TEST(UpdaterState, FilesThatAreNotStateFilesGiveTheDefaultsWithoutHanging) {
  Scratch dir;
  EXPECT_EQ(readState(dir / "missing.json"), UpdaterState{});
  EXPECT_EQ(readState(dir.mkdir("folder.json")), UpdaterState{});
  EXPECT_EQ(readState(dir.write("garbage.json", "\x01\x02 not json")), UpdaterState{});
  // Nothing ever writes to this pipe, so a reader that opened it in the ordinary blocking way
  // would wait forever.
  ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0644), 0);
  EXPECT_EQ(readState(dir / "pipe.json"), UpdaterState{});

  // A gibibyte (sparse) that starts like a valid document.
  std::string huge = dir.write("huge.json", R"({"automaticChecks":false}                )");
  fs::resize_file(huge, 1ull << 30);
  // The start of the file says false, which differs from the default. A reader that parsed only
  // the beginning would therefore fail here, and so would one that accepted a file of this size.
  EXPECT_EQ(readState(huge), UpdaterState{});
}

TEST(UpdaterState, WriteReplacesTheFileThroughATemporaryOne) {
  Scratch dir;
  // The test does not create the Ombrel folder, so writing has to do that too.
  const std::string path = dir / "Ombrel/updater.json";
  UpdaterState state;
  state.automaticChecks = false;
  state.skippedVersion = "1.2.0";
  ASSERT_TRUE(writeState(path, state));
  EXPECT_EQ(readState(path), state);
  EXPECT_FALSE(fs::exists(path + ".tmp"));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits from st_mode and leaves the permissions: the owner writes,
  // everyone reads.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(readFile(path), R"({"automaticChecks":false,"skippedVersion":"1.2.0"})");

  // A folder in the file's place: nothing is replaced and nothing is left.
  const std::string blocked = dir.mkdir("blocked/updater.json");
  // The folder makes the final replacement impossible, so the write must report failure and remove
  // its temporary file.
  EXPECT_FALSE(writeState(blocked, state));
  EXPECT_TRUE(fs::is_directory(blocked));
  EXPECT_FALSE(fs::exists(blocked + ".tmp"));
}

TEST(UpdaterSchedule, NextCheckIsADayAfterSuccessAnHourAfterFailureAndNeverSoonerThanTenSeconds) {
  // A fixed now makes every delay in the table exact; the function gets the time as an argument
  // and needs no clock.
  const WallTime now = at("2025-03-01T10:00:00Z");
  struct Case {
    const char* what;
    std::optional<WallTime> lastCheck;
    std::optional<WallTime> failed;
    std::chrono::nanoseconds interval;
    std::chrono::nanoseconds delay;
  };
  // Without a failure the delay is what is left of the interval: 24h - 2h = 22h, and 24h - 30h is
  // negative, so 10s. After a failure the later of the two times counts: success an hour ago
  // leaves 23h, which beats the 1h retry. A failure two hours ago has used up its hour, so 10s
  // again. An interval of 30min also shortens the retry from 1h to 30min.
  const Case cases[] = {
      {"never checked: soon after start", std::nullopt, std::nullopt, 24h, 10s},
      {"checked two hours ago", now - 2h, std::nullopt, 24h, 22h},
      {"checked a day and more ago", now - 30h, std::nullopt, 24h, 10s},
      {"an unset interval is a day", now - 2h, std::nullopt, 0ns, 22h},
      {"a negative interval is a day", now - 2h, std::nullopt, -5ns, 22h},
      {"clock set back before the last check", now + 5h, std::nullopt, 24h, 24h},
      {"failed now, last success 30 hours ago", now - 30h, now, 24h, 1h},
      {"failed now, never succeeded", std::nullopt, now, 24h, 1h},
      {"failed now, success an hour ago: the day wins", now - 1h, now, 24h, 23h},
      {"failed long ago", now - 30h, now - 2h, 24h, 10s},
      {"short interval retries after the interval", now - 3h, now, 30min, 30min},
  };
  for (const Case& c : cases) EXPECT_EQ(nextCheckDelay(now, c.lastCheck, c.failed, c.interval), c.delay) << c.what;
}

}  // namespace
}  // namespace ombrel::updater
