// The recent-list reader: any bytes in "recent.json" are either refused with
// the decoder's message or give at most the entries asked for, and a list
// written again reads back the same.
#include "fixture.h"
#include "history/recent_json.h"

using namespace ombrel;
using ombrel::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks how many entries to keep, as the store keeps twelve.
  const size_t keep = data[0] % 16;
  Result<std::vector<RecentDocument>> entries =
      decodeRecent(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), keep);
  if (!entries) {
    require(!entries.error().text().empty(), "a refusal without a message");
    return 0;
  }
  require(entries->size() <= keep, "more entries than asked for");
  Result<std::vector<RecentDocument>> again = decodeRecent(encodeRecent(*entries), 16);
  require(again.has_value(), "a written list does not read back");
  require(again->size() == entries->size(), "a written list reads back with another length");
  for (size_t i = 0; i < again->size(); ++i) {
    const RecentDocument& a = (*entries)[i];
    const RecentDocument& b = (*again)[i];
    require(a.path == b.path && a.name == b.name && a.openedAt == b.openedAt, "a written entry reads back different");
    require(!b.missing, "an entry was stored as missing");
  }
  return 0;
}
