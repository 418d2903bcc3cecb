// The events a window holds for a page that does not ask: only the newest
// document, the rest bounded by bytes and count, order kept.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "shell/held_events.h"
#include "support/reader_fixture.h"

namespace ombrel::shell {
namespace {

// Every HeldEvents in this file is given this name as the one kind of event of which a single copy
// is held; events under other names fall under the byte and count limits.
constexpr const char* kDocument = "document-changed";

// Empties the queue by popping until nothing comes back, so it can be used once per filling. Each
// event becomes one string, so a single vector comparison checks both content and order: a notice
// with payload "a" gives "notice:a", a document of revision 2 gives "document-changed:2", and an
// object without a revision would show 0.
std::vector<std::string> drain(HeldEvents& held) {
  std::vector<std::string> order;
  while (auto event = held.pop()) {
    std::string what = event->name;
    if (event->payload.is_string()) what += ":" + event->payload.get<std::string>();
    if (event->payload.is_object()) what += ":" + std::to_string(event->payload.value("revision", 0));
    order.push_back(what);
  }
  return order;
}

// The text length sets the size of the event, and the revision tells which of several documents
// survived.
Json document(int revision, size_t textBytes) {
  return Json{{"revision", revision}, {"markdown", std::string(textBytes, 'x')}};
}

TEST(HeldEvents, KeepsOnlyTheNewestDocumentInTheOrderOfItsArrival) {
  HeldEvents held(kDocument, 1 << 20, 1024);
  held.push(kDocument, document(1, 10));
  held.push("notice", "a");
  // Revision 2 removes revision 1 and queues at its own arrival, behind the notice, instead of
  // taking over the freed first place. That is why the notice comes out first.
  held.push(kDocument, document(2, 10));
  held.push("menu-command", "open");
  EXPECT_EQ(drain(held), (std::vector<std::string>{"notice:a", "document-changed:2", "menu-command:open"}));
  EXPECT_TRUE(held.empty());
  EXPECT_EQ(held.otherBytes(), 0u);
}

TEST(HeldEvents, ManyLargeDocumentsHoldOneDocumentsWorthOfMemory) {
  // A page that stopped asking while documents of 8 MiB keep coming.
  HeldEvents held(kDocument, 1 << 20, 1024);
  const size_t eightMiB = 8u << 20;
  // Forty documents of 8 MiB would add up to 320 MiB if all were held. The one that stays is
  // itself eight times the 1 MiB byte limit, so that limit must not apply to documents.
  for (int revision = 1; revision <= 40; ++revision) held.push(kDocument, document(revision, eightMiB));
  ASSERT_EQ(held.size(), 1u);
  auto event = held.pop();
  EXPECT_EQ(event->payload["revision"], 40);
  EXPECT_GE(event->bytes, eightMiB);
}

TEST(HeldEvents, OtherEventsAreBoundedByBytesAndCountOldestFirst) {
  struct Case {
    const char* what;
    size_t byteLimit, countLimit, textBytes;
    int pushed;
    size_t kept;
  };
  // In the first case a notice has about 1000 bytes, so four fit in 4096 and a fifth would not. In
  // the second, 50 small notices are far below 1 MiB and the count of 8 decides. In the third a
  // single notice exceeds the 100 bytes, yet the newest one is kept alone.
  const Case cases[] = {
      {"bytes bind first", 4096, 1024, 1000, 50, 4},
      {"count binds first", 1 << 20, 8, 10, 50, 8},
      {"one event larger than the limit still arrives", 100, 1024, 1000, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeldEvents held(kDocument, c.byteLimit, c.countLimit);
    held.push(kDocument, document(7, 5000));
    // The number in front identifies the notice after draining: with 50 pushed, the last one
    // starts with "49".
    for (int i = 0; i < c.pushed; ++i) held.push("notice", std::to_string(i) + std::string(c.textBytes, 'n'));
    // The larger bound is for the oversized case, where one notice of about 1000 bytes stays
    // despite a limit of 100. The 64 leaves room for the number and for what is counted beyond the
    // text.
    EXPECT_LE(held.otherBytes(), std::max(c.byteLimit, c.textBytes + 64));
    std::vector<std::string> order = drain(held);
    // The document was pushed before the notices, is not part of `kept`, and so adds one and
    // stands at the front.
    ASSERT_EQ(order.size(), c.kept + 1);
    // The document stays whatever the others do; the newest notices survive.
    EXPECT_EQ(order.front(), "document-changed:7");
    EXPECT_TRUE(order.back().starts_with("notice:" + std::to_string(c.pushed - 1)));
  }
}

TEST(HeldEvents, FootprintCountsTextsAndKeys) {
  EXPECT_GT(jsonFootprint(Json{{"markdown", std::string(1000, 'x')}}), 1000u);
  EXPECT_GT(jsonFootprint(Json::array({std::string(300, 'a'), std::string(300, 'b')})), 600u);
  EXPECT_LT(jsonFootprint(Json(true)), 100u);
}

}  // namespace
}  // namespace ombrel::shell

namespace ombrel::testing {
namespace {

class HeldEventsForReader : public ReaderFixture {};

TEST_F(HeldEventsForReader, APageThatStopsAskingHoldsOnlyTheNewestDocumentWhileLargeOnesKeepComing) {
  // This has to come before the first open, or the page would take documents as they arrive and
  // nothing would pile up.
  shell.window()->pageStopsAsking();
  const std::string text(1u << 20, 'x');
  std::string last;
  for (int i = 0; i < 24; ++i) {
    last = dir.write("doc" + std::to_string(i) + ".md", text + std::to_string(i));
    open(last);
  }
  // Failures keep coming too, as notices.
  for (int i = 0; i < 3; ++i) reader.openFileRequest(dir.path() + "/missing" + std::to_string(i) + ".md");
  // Polls for up to two seconds until four events are held: one document and three notices. The
  // exact check after the loop also catches a fifth.
  for (int i = 0; i < 200 && shell.window()->heldEvents() < 4; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(shell.window()->heldEvents(), 4u);
  // The held document has over 1 MiB of text, so this small figure shows that documents are left
  // out of the count.
  EXPECT_LT(shell.window()->heldOtherBytes(), 4096u);
  EXPECT_TRUE(published().empty());

  shell.window()->pageAsksAgain();
  auto documents = published();
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents.front().payload["path"], last);
  EXPECT_EQ(notices().size(), 3u);
}

}  // namespace
}  // namespace ombrel::testing
