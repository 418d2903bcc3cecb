#include "shell/held_events.h"

#include <algorithm>
#include <utility>

namespace ombrel::shell {
namespace {

// What a value costs beyond its texts: the node itself and its bookkeeping.
constexpr size_t kValueOverhead = 16;

}  // namespace

size_t jsonFootprint(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string: return kValueOverhead + value.get_ref<const std::string&>().size();
    case Json::value_t::array: {
      size_t total = kValueOverhead;
      for (const auto& item : value) total += jsonFootprint(item);
      return total;
    }
    case Json::value_t::object: {
      size_t total = kValueOverhead;
      for (const auto& [key, item] : value.items()) total += key.size() + jsonFootprint(item);
      return total;
    }
    default: return kValueOverhead;
  }
}

HeldEvents::HeldEvents(std::string latestOnly, size_t byteLimit, size_t countLimit)
    : latestOnly_(std::move(latestOnly)), byteLimit_(byteLimit), countLimit_(countLimit) {}

void HeldEvents::push(std::string name, Json payload) {
  size_t bytes = jsonFootprint(payload);
  if (name == latestOnly_) {
    // The newer one replaces the one held, and takes its place in the order
    // of its own arrival.
    std::erase_if(events_, [&](const Event& event) { return event.name == latestOnly_; });
    events_.push_back(Event{std::move(name), std::move(payload), bytes});
    return;
  }
  events_.push_back(Event{std::move(name), std::move(payload), bytes});
  otherBytes_ += bytes;
  ++others_;
  // The newest event always stays, however large; older ones make room.
  while (others_ > 1 && (otherBytes_ > byteLimit_ || others_ > countLimit_)) {
    auto oldest =
        std::find_if(events_.begin(), events_.end(), [&](const Event& event) { return event.name != latestOnly_; });
    otherBytes_ -= oldest->bytes;
    --others_;
    events_.erase(oldest);
  }
}

std::optional<HeldEvents::Event> HeldEvents::pop() {
  if (events_.empty()) return std::nullopt;
  Event event = std::move(events_.front());
  events_.pop_front();
  if (event.name != latestOnly_) {
    otherBytes_ -= event.bytes;
    --others_;
  }
  return event;
}

void HeldEvents::clear() {
  events_.clear();
  otherBytes_ = 0;
  others_ = 0;
}

}  // namespace ombrel::shell
