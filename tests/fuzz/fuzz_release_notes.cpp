// The release-notes renderer of the update window: whatever the Markdown,
// the HTML holds only the renderer's own elements, every attribute is a
// quoted link address of an allowed kind, and no text escapes into markup.
#include <set>

#include "fixture.h"
#include "updater/release_notes.h"

using namespace ombrel;
using ombrel::fuzz::require;

namespace {

const std::set<std::string, std::less<>> kElements = {"p",  "h1",     "h2",   "h3",         "h4", "h5", "h6",
                                                      "hr", "pre",    "code", "blockquote", "ul", "ol", "li",
                                                      "em", "strong", "a",    "br",         "del"};

bool allowedAddress(std::string_view url) {
  return url.starts_with("https://") || url.starts_with("http://") || url.starts_with("mailto:");
}

// Walks the markup: every tag is a known element, and the only attributes
// are an anchor's double-quoted href, whose value holds no raw quote, and an
// ordered list's start number.
void checkMarkup(std::string_view html) {
  size_t at = 0;
  while ((at = html.find('<', at)) != std::string_view::npos) {
    const size_t end = html.find('>', at);
    require(end != std::string_view::npos, "an unclosed tag");
    std::string_view tag = html.substr(at + 1, end - at - 1);
    if (tag.starts_with('/')) tag.remove_prefix(1);
    const size_t space = tag.find(' ');
    const std::string_view name = tag.substr(0, space);
    require(kElements.contains(name), "an element the renderer does not make");
    if (space != std::string_view::npos) {
      std::string_view attributes = tag.substr(space + 1);
      if (name == "ol") {
        // An ordered list says where its numbering starts.
        require(
            attributes.starts_with("start=\"") && attributes.ends_with("\"") && attributes.size() > 8 &&
                attributes.substr(7, attributes.size() - 8).find_first_not_of("0123456789") == std::string_view::npos,
            "a list attribute that is not a start number");
        at = end + 1;
        continue;
      }
      require(name == "a", "an attribute on an element other than a link or a list");
      require(attributes.starts_with("href=\"") && attributes.ends_with("\""),
              "a link attribute that is not a quoted href");
      const std::string_view url = attributes.substr(6, attributes.size() - 7);
      require(url.find('"') == std::string_view::npos, "a quote inside a link address");
      require(allowedAddress(url), "a link to an address of another kind");
    }
    at = end + 1;
  }
  // Text between tags never holds a bare '>' that a tag did not open.
  size_t open = 0;
  for (char c : html) {
    if (c == '<') ++open;
    if (c == '>') {
      require(open > 0, "a '>' outside any tag");
      --open;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string markdown(reinterpret_cast<const char*>(data), size);
  checkMarkup(updater::renderReleaseNotes(markdown));
  return 0;
}
