// The events a window holds while its page is not asking for them: kept in
// order, bounded by size rather than count. A document is the one large
// event and only the newest one matters to the page (it renders whatever
// it accepts under its revision rules), so only the latest event of that
// name is kept; the others are bounded by bytes, the oldest dropped first.
// Not thread-safe: the window uses it on one thread.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace ombrel::shell {

using Json = nlohmann::json;

// Roughly how many bytes a JSON value takes in memory: its texts and keys
// plus a fixed amount per value.
size_t jsonFootprint(const Json& value);

class HeldEvents {
 public:
  struct Event {
    std::string name;
    Json payload;
    size_t bytes = 0;
  };

  // The limits of a window's page: only the newest "document-changed"; the
  // others within 1 MiB and 1024 events.
  HeldEvents() : HeldEvents("document-changed", 1 << 20, 1024) {}
  // Only the latest event named `latestOnly` is kept; the others together
  // keep to `byteLimit` bytes and `countLimit` events.
  HeldEvents(std::string latestOnly, size_t byteLimit, size_t countLimit);

  void push(std::string name, Json payload);
  // The oldest held event, taken out; none when nothing is held.
  std::optional<Event> pop();
  void clear();

  bool empty() const { return events_.empty(); }
  size_t size() const { return events_.size(); }
  // The bytes held by events other than the latest-only one.
  size_t otherBytes() const { return otherBytes_; }

 private:
  std::string latestOnly_;
  size_t byteLimit_;
  size_t countLimit_;
  std::deque<Event> events_;
  size_t otherBytes_ = 0;
  size_t others_ = 0;
};

}  // namespace ombrel::shell
