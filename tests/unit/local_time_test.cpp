// Local timestamps in several time zones, whole and half-hour offsets on
// both sides of UTC, and a time before the epoch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "common/local_time.h"

namespace ombrel {
namespace {

// Sets TZ for one test and restores the zone the process had.
class LocalTime : public ::testing::Test {
 protected:
  LocalTime() {
    if (const char* zone = std::getenv("TZ")) saved_ = zone;
  }
  ~LocalTime() override {
    if (saved_) ::setenv("TZ", saved_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }
  static void zone(const char* tz) {
    ::setenv("TZ", tz, 1);
    ::tzset();
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(LocalTime, TimestampCarriesTheLocalOffsetOrZ) {
  const int64_t moment = 1'740'819'900;  // 2025-03-01 09:05:00 UTC
  const struct {
    const char* tz;
    int64_t seconds;
    std::string text;
  } cases[] = {
      {"UTC0", moment, "2025-03-01T09:05:00Z"},
      {"CST-8", moment, "2025-03-01T17:05:00+08:00"},
      {"EST5", moment, "2025-03-01T04:05:00-05:00"},
      {"IST-5:30", moment, "2025-03-01T14:35:00+05:30"},
      {"NST3:30", moment, "2025-03-01T05:35:00-03:30"},
      {"UTC0", moment + 59, "2025-03-01T09:05:59Z"},
      {"UTC0", -1, "1969-12-31T23:59:59Z"},
      {"CST-8", 0, "1970-01-01T08:00:00+08:00"},
  };
  for (const auto& c : cases) {
    zone(c.tz);
    EXPECT_EQ(localTimestamp(c.seconds), c.text) << c.tz << " " << c.seconds;
  }
}

}  // namespace
}  // namespace ombrel
