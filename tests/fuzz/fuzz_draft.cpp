// The recovery draft reader: any bytes in a draft file are either refused
// with the decoder's message or give a draft that, written again, reads
// back the same.
#include "fixture.h"
#include "recovery/draft_json.h"

using namespace ombrel;
using ombrel::fuzz::require;

namespace {

bool same(const RecoveryDraft& a, const RecoveryDraft& b) {
  return a.id == b.id && a.name == b.name && a.originalPath == b.originalPath && a.markdown == b.markdown &&
         a.updatedAt == b.updatedAt && a.error == b.error;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Result<RecoveryDraft> draft = decodeDraft(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!draft) {
    require(!draft.error().text().empty(), "a refusal without a message");
    return 0;
  }
  Result<RecoveryDraft> again = decodeDraft(encodeDraft(*draft));
  require(again.has_value(), "a written draft does not read back");
  require(same(*draft, *again), "a written draft reads back different");
  return 0;
}
