// The page contract as the back end registers it: exactly the declared calls
// are bound; a call with missing, extra or mistyped arguments is refused
// with a clear message and the kind invalid-arguments before any of the back
// end runs; well-formed calls get through; failures carry their kind; and
// each record's JSON form has the declared keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "contract/page_calls.h"
#include "support/reader_fixture.h"

namespace ombrel {
namespace {

using shell::Json;

// One value of each JSON type the page could send, by the letter of the
// argument type it satisfies ('s', 'b', 'i'); the others satisfy none.
struct Sample {
  const char* what;
  Json value;
  char satisfies;
};

std::vector<Sample> samples() {
  return {
      {"text", "x", 's'},
      {"flag", true, 'b'},
      {"integer", 7, 'i'},
      {"fraction", 1.5, 0},
      {"null", nullptr, 0},
      {"array", Json::array({1}), 0},
      {"object", Json::object({{"a", 1}}), 0},
  };
}

// A value of the type `letter` that the back end would accept.
Json wellTyped(char letter) {
  for (const Sample& sample : samples())
    if (sample.satisfies == letter) return sample.value;
  ADD_FAILURE() << "no sample for argument type " << letter;
  return nullptr;
}

Json wellTypedArguments(std::string_view letters) {
  Json args = Json::array();
  for (char letter : letters) args.push_back(wellTyped(letter));
  return args;
}

class Contract : public testing::ReaderFixture {
 protected:
  // Expects the call to be refused by the unpacking, with a message that
  // starts as every such message does and names the call.
  void expectRefused(const std::string& call, const Json& args) {
    SCOPED_TRACE(call + " " + args.dump());
    auto result = shell.call(call, args);
    ASSERT_FALSE(result);
    ASSERT_TRUE(result.error().kind());
    EXPECT_EQ(*result.error().kind(), kinds::kInvalidArguments);
    EXPECT_TRUE(result.error().text().starts_with("调用参数无效：" + call)) << result.error().text();
  }
};

TEST_F(Contract, ExactlyTheDeclaredCallsAreBound) {
  std::vector<std::string> declared;
  for (const auto& call : contract::kCalls) declared.emplace_back(call.name);
  std::sort(declared.begin(), declared.end());
  EXPECT_EQ(shell.boundCalls(), declared);
  EXPECT_EQ(std::set<std::string>(declared.begin(), declared.end()).size(), declared.size());
}

TEST_F(Contract, MalformedCallsAreRefusedBeforeAnyOfTheBackEndRuns) {
  // A document with unsaved edits: a call that got through would ask the
  // discard question, open a dialog, publish, or change the edited mark.
  std::string path = dir.write("a.md", "# A\n");
  DocumentPtr opened = open(path);
  ASSERT_TRUE(opened);
  ASSERT_TRUE(shell.call("Reader.SetDirty", {true}));
  const size_t eventsBefore = shell.events().size();

  size_t refused = 0;
  for (const auto& call : contract::kCalls) {
    const std::string name(call.name);
    const Json good = wellTypedArguments(call.arguments);
    // Not a list at all.
    expectRefused(name, Json::object());
    expectRefused(name, "x");
    // One argument too many.
    Json extra = good;
    extra.push_back("extra");
    expectRefused(name, extra);
    refused += 3;
    // Each argument left out in turn, and each of every wrong type.
    for (size_t index = 0; index < call.arguments.size(); ++index) {
      Json missing = good;
      missing.erase(missing.size() - 1 - index);
      expectRefused(name, missing);
      ++refused;
      for (const Sample& sample : samples()) {
        if (sample.satisfies == call.arguments[index]) continue;
        Json mistyped = good;
        mistyped[index] = sample.value;
        expectRefused(name, mistyped);
        ++refused;
      }
    }
  }
  EXPECT_GT(refused, 100u);

  // Nothing of the back end ran: no question, no dialog, no event, the same
  // document, still edited, and no file was written.
  EXPECT_TRUE(shell.messages().empty());
  EXPECT_TRUE(shell.opens().empty());
  EXPECT_TRUE(shell.saves().empty());
  EXPECT_EQ(shell.events().size(), eventsBefore);
  EXPECT_EQ(reader.Current(), opened);
  EXPECT_TRUE(shell.window()->edited());
  EXPECT_EQ(testing::readFile(path), "# A\n");
}

TEST_F(Contract, MessagesSayWhichArgumentIsWrongAndWhatCame) {
  struct Case {
    const char* call;
    Json args;
    const char* message;
  } cases[] = {
      {"Reader.SetDirty", Json::array(), "调用参数无效：Reader.SetDirty 需要 1 个参数，收到 0 个"},
      {"Reader.Current", {1}, "调用参数无效：Reader.Current 需要 0 个参数，收到 1 个"},
      {"Reader.SetDirty", {"yes"}, "调用参数无效：Reader.SetDirty 的第 1 个参数 dirty 应为布尔值，收到文本"},
      {"Reader.OpenRecent", {nullptr}, "调用参数无效：Reader.OpenRecent 的第 1 个参数 path 应为文本，收到null"},
      {"Reader.Save", {"# A", 1.5, false}, "调用参数无效：Reader.Save 的第 2 个参数 revision 应为整数，收到小数"},
      {"Reader.Save",
       {"# A", std::numeric_limits<uint64_t>::max(), false},
       "调用参数无效：Reader.Save 的第 2 个参数 revision 应为64 位以内的整数，收到整数"},
      {"Reader.SyncRecovery", {"k", "n", "m"}, "调用参数无效：Reader.SyncRecovery 需要 4 个参数，收到 3 个"},
      {"Reader.ExportPDF", Json::object(), "调用参数无效：Reader.ExportPDF 的参数应为数组，收到对象"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    auto result = shell.call(c.call, c.args);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), c.message);
  }
}

TEST_F(Contract, WellFormedCallsReachTheBackEndAndFailuresKeepTheirKind) {
  std::string path = dir.write("a.md", "# A\n");
  DocumentPtr opened = open(path);
  ASSERT_TRUE(opened);

  // Each argument type gets through: the flag sets the edited mark, the
  // integer reaches the revision test (a negative one as well), the text
  // reaches the recent list.
  ASSERT_TRUE(shell.call("Reader.SetDirty", {true}));
  EXPECT_TRUE(shell.window()->edited());
  ASSERT_TRUE(shell.call("Reader.SetDirty", {false}));
  struct Case {
    const char* call;
    Json args;
    ErrorKind kind;
  } cases[] = {
      {"Reader.Save", {"# B\n", opened->revision - 1, false}, kinds::kStaleRevision},
      {"Reader.Save", {"# B\n", -1, false}, kinds::kStaleRevision},
      {"Reader.Save", {"# B\n", opened->revision, false}, kinds::kChangedOnDisk},
      {"Reader.OpenRecent", {dir / "never.md"}, kinds::kRefused},
      {"Reader.DeleteRecovery", {opened->recoveryKey}, kinds::kRefused},
      {"Reader.OpenExternal", {"file:///x"}, kinds::kRefused},
  };
  // The last save finds the file changed by another program.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call + (" " + c.args.dump()));
    if (c.kind == kinds::kChangedOnDisk) dir.write("a.md", "# Changed elsewhere\n");
    auto result = shell.call(c.call, c.args);
    ASSERT_FALSE(result);
    ASSERT_TRUE(result.error().kind()) << result.error().text();
    EXPECT_EQ(result.error().kind()->name(), c.kind.name());
  }
  reader.close();
  auto closed = shell.call("Reader.OpenRelative", {"a.md"});
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().kind(), kinds::kClosed);
}

TEST(ContractErrors, AWrappedErrorKeepsTheKindOfItsCause) {
  Error cause = Error::message(kinds::kChangedOnDisk, "changed");
  Error wrapped = Error::wrap("cannot read it back: %w", cause);
  EXPECT_EQ(wrapped.kind(), kinds::kChangedOnDisk);
  EXPECT_EQ(Error::message("plain").kind(), std::nullopt);
  EXPECT_EQ(Error::wrap("outer: %w", Error::system(5)).kind(), std::nullopt);
  // The declared kinds are distinct, and the default is among them.
  std::set<std::string_view> names;
  for (ErrorKind kind : kinds::kAll) names.insert(kind.name());
  EXPECT_EQ(names.size(), kinds::kAll.size());
  EXPECT_TRUE(names.contains(kinds::kDefault.name()));
}

TEST(ContractRecords, EachRecordEncodesTheDeclaredKeys) {
  auto keys = [](const Json& json) {
    std::set<std::string> found;
    for (const auto& [key, value] : json.items()) found.insert(key);
    return found;
  };
  auto declared = [](const auto& names) { return std::set<std::string>(names.begin(), names.end()); };
  EXPECT_EQ(keys(Json(Document{})), declared(contract::kDocumentKeys));
  EXPECT_EQ(keys(Json(RecentDocument{})), declared(contract::kRecentDocumentKeys));
  EXPECT_EQ(keys(Json(RecoveryDraft{})), declared(contract::kRecoveryDraftKeys));
  EXPECT_EQ(keys(Json(updates::UpdateStatus{})), declared(contract::kUpdateStatusKeys));
}

}  // namespace
}  // namespace ombrel
