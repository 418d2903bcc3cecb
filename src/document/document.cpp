/*
 * Turns a Document into JSON, tests paths for a Markdown extension, and converts edited text back
 * into file bytes. The newline scan is shared with the reading side, so the text passed to
 * encodeDocument can be compared directly with the stored markdown. Nothing here touches the disk.
 */
#include "document/document.h"

#include <algorithm>
#include <array>

#include "document/text_scan.h"

namespace ombrel {

// The JSON library finds this by argument-dependent lookup, so its name and namespace must stay.
void to_json(nlohmann::json& json, const Document& document) {
  json = nlohmann::json{
      {"name", document.name},
      {"path", document.path},
      {"markdown", document.markdown},
      {"updatedAt", document.updatedAt},
      {"revision", document.revision},
      {"assetBase", document.assetBase},
      {"resourceRoot", document.resourceRoot},
      {"watching", document.watching},
      {"error", document.error},
      {"replaceDraft", document.replaceDraft},
      {"recoveryKey", document.recoveryKey},
  };
}

bool markdownExtension(std::string_view path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string_view extension = path.substr(dot);
  // In "/notes.d/readme" the last dot belongs to a folder, giving ".d/readme".
  if (extension.find_first_of("/\\") != std::string_view::npos) return false;
  std::string lower(extension);
  // Folds ASCII letters only, so the locale has no influence.
  std::ranges::transform(lower, lower.begin(),
                         [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
  static constexpr std::array<std::string_view, 4> kAccepted = {".md", ".mkd", ".mdown", ".markdown"};
  return std::ranges::find(kAccepted, lower) != kAccepted.end();
}

std::string normalizeNewlines(std::string_view text) { return detail::normalizeScanning(text, nullptr); }

std::string encodeDocument(std::string_view text, const Document* source) {
  // Normalising first also keeps an incoming "\r\n" from becoming "\r\r\n" below.
  std::string normalized = normalizeNewlines(text);
  if (!source) return normalized;
  // An unedited file goes back exactly as it was read: mixed endings,
  // lone carriage returns and the byte-order mark included.
  if (normalized == source->markdown && !source->rawMarkdown.empty()) return source->rawMarkdown;

  // Edited text gets one ending throughout, so mixed endings do not survive an edit.
  const bool crlf = source->lineEnding == "\r\n";
  const size_t feeds = crlf ? size_t(std::ranges::count(normalized, '\n')) : 0;
  std::string out;
  // The exact final size: "a\nb\n" with mark and CRLF takes 3 + 4 + 2 = 9 bytes.
  out.reserve((source->bom ? 3 : 0) + normalized.size() + feeds);
  if (source->bom) out += "\xEF\xBB\xBF";
  if (!crlf) {
    out += normalized;
    return out;
  }
  std::string_view rest = normalized;
  for (size_t at; (at = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(at + 1)) {
    out += rest.substr(0, at);
    out += "\r\n";
  }
  // What follows the last line feed, empty when the text ends in one.
  out += rest;
  return out;
}

}  // namespace ombrel
