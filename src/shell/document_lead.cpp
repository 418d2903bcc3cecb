#include "shell/document_lead.h"

#include <string>
#include <utility>

namespace ombrel::shell {

size_t leadEnd(std::string_view text, size_t bytes) {
  if (text.size() <= bytes) return text.size();
  size_t newline = text.rfind('\n', bytes - 1);
  if (newline != std::string_view::npos && newline + 1 >= bytes / 2) return newline + 1;
  // No line ends late enough: the cut goes before a character's first byte.
  size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return end;
}

size_t pieceEnd(std::string_view text, size_t from, size_t bytes) {
  if (from >= text.size()) return text.size();
  const size_t end = from + leadEnd(text.substr(from), bytes);
  // A piece that could not be cut goes whole rather than not at all.
  return end == from ? text.size() : end;
}

std::optional<Json> takeLead(Json& document, size_t from, size_t bytes) {
  if (!document.is_object() || !document.contains("revision")) return std::nullopt;
  auto markdown = document.find("markdown");
  if (markdown == document.end() || !markdown->is_string()) return std::nullopt;
  std::string& text = markdown->get_ref<std::string&>();
  if (text.size() <= from) return std::nullopt;
  const size_t end = leadEnd(text, bytes);
  if (end == 0) return std::nullopt;
  // The lead's document is copied with only the piece as its text; the
  // rest stays in the buffer already read, moved down in place, since
  // megabytes of fresh memory cost their page faults before the piece goes.
  std::string whole = std::move(text);
  text = whole.substr(0, end);
  Json lead = document;
  whole.erase(0, end);
  text = std::move(whole);
  document["afterLead"] = true;
  return lead;
}

}  // namespace ombrel::shell
