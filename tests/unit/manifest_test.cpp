// The embedded application manifest and the informational arguments that
// print its version.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "desktop/help.h"
#include "updates/manifest.h"

namespace ombrel {
namespace {

using updates::Manifest;
using updates::readManifest;

// Reads the embedded text twice, once as plain JSON and once through builtInManifest, so a member
// that the reader drops or mixes up shows as a difference.
TEST(Manifest, EmbeddedCopyIsTheRepositoryFileWithTheBuildsUpdateSettings) {
  auto embedded = nlohmann::json::parse(updates::kManifestSource);
  EXPECT_EQ(embedded["name"], "Ombrel");
  EXPECT_EQ(embedded["identifier"], "local.ombrel.markdown");
  EXPECT_EQ(embedded["version"], OMBREL_TEST_VERSION);
  EXPECT_EQ(embedded["fileAssociations"][0]["ext"], nlohmann::json::parse(R"(["md","markdown","mdown","mkd"])"));
  // The address and key depend on the build, so only their type is fixed here. On this non-const
  // object a missing member reads as null, which fails the check.
  ASSERT_TRUE(embedded["updates"]["url"].is_string());
  ASSERT_TRUE(embedded["updates"]["publicKey"].is_string());

  Manifest manifest = updates::builtInManifest();
  EXPECT_EQ(manifest.version, OMBREL_TEST_VERSION);
  EXPECT_EQ(manifest.updatesUrl, embedded["updates"]["url"]);
  EXPECT_EQ(manifest.updatesPublicKey, embedded["updates"]["publicKey"]);
}

TEST(Manifest, ReadsItsThreeMembersInAnyLetterCaseAndLeavesTheUnreadableEmpty) {
  struct Case {
    const char* what;
    const char* source;
    Manifest expected;
  };
  // A member of the wrong type empties only itself: with "updates" as a string the version 1.0.0
  // is still read. Text that breaks off empties everything, including a version that stood before
  // the break. An address without a key is kept as it is.
  const Case cases[] = {
      {"stored form",
       R"({"version":"1.2.3","updates":{"url":"https://u/ombrel","publicKey":"K","deltas":0}})",
       {"1.2.3", "https://u/ombrel", "K"}},
      {"other letter case",
       R"({"Version":"2.0.0","UPDATES":{"URL":"https://u/ombrel","publickey":"K"}})",
       {"2.0.0", "https://u/ombrel", "K"}},
      {"exact name wins", R"({"VERSION":"old","version":"new"})", {"new", "", ""}},
      {"feed without key",
       R"({"version":"1.0.0","updates":{"url":"https://u/ombrel","publicKey":""}})",
       {"1.0.0", "https://u/ombrel", ""}},
      {"wrong types", R"({"version":1,"updates":{"url":["x"],"publicKey":null}})", {"", "", ""}},
      {"updates not an object", R"({"version":"1.0.0","updates":"x"})", {"1.0.0", "", ""}},
      {"not an object", R"(["version","1.0.0"])", {"", "", ""}},
      {"does not parse", R"({"version":"1.0.0",)", {"", "", ""}},
      {"empty", "", {"", "", ""}},
  };
  for (const Case& c : cases) {
    // Malformed input must come back as empty members; an exception would fail the test here.
    Manifest read = readManifest(c.source);
    EXPECT_EQ(read.version, c.expected.version) << c.what;
    EXPECT_EQ(read.updatesUrl, c.expected.updatesUrl) << c.what;
    EXPECT_EQ(read.updatesPublicKey, c.expected.updatesPublicKey) << c.what;
  }
}

TEST(InformationArguments, HelpAndVersionAnswerAndEveryOtherArgumentIsLeftAlone) {
  const std::string version = "Ombrel 9.8.7\n";
  struct Case {
    std::vector<std::string> arguments;
    const char* starts;  // nullptr: no informational answer
  };
  // Arguments match only as a whole, so --versions and --version.md get no answer. The first
  // informational argument decides when both are given, and a file name before it does not hide
  // it.
  const Case cases[] = {
      {{"--version"}, "Ombrel 9.8.7\n"},
      {{"--help"}, "用法：ombrel"},
      {{"-h"}, "用法：ombrel"},
      {{"notes.md", "--version"}, "Ombrel 9.8.7\n"},
      {{"--version", "--help"}, "Ombrel 9.8.7\n"},
      {{"--help", "--version"}, "用法：ombrel"},
      {{}, nullptr},
      {{"notes.md"}, nullptr},
      {{"--versions"}, nullptr},
      {{"-help"}, nullptr},
      {{"--version.md"}, nullptr},
      {{"-v"}, nullptr},
  };
  for (const Case& c : cases) {
    auto text = desktop::informationText(c.arguments, "9.8.7");
    // Calling front() on an empty vector is undefined, so the case without arguments needs its own
    // label.
    std::string label = c.arguments.empty() ? "(none)" : c.arguments.front();
    if (!c.starts) {
      EXPECT_FALSE(text) << label;
      // Without this, the null `starts` would reach starts_with below.
      continue;
    }
    ASSERT_TRUE(text) << label;
    EXPECT_TRUE(text->starts_with(c.starts)) << label << ": " << *text;
  }
  // The table compares only beginnings, which suits the long help text but would let extra output
  // after the version pass; this checks the whole answer.
  EXPECT_EQ(*desktop::informationText({"--version"}, "9.8.7"), version);
}

}  // namespace
}  // namespace ombrel
