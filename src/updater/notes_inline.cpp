/*
 * Renders one block's text in three steps: a scan from left to right cuts it into nodes, emphasis
 * matching puts tags around the "*" and "_" runs, and the nodes are joined into one string. The
 * scan hands special characters to a handler, which adds its output and returns the position to
 * resume from; a construct that does not parse gives up its opening characters as text. Two
 * indexes, of backtick runs and of bracket pairs, answer lookups ahead without searching the text
 * again. A link's label goes through a second renderer of its own with links turned off.
 */
#include "updater/notes_inline.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <vector>

namespace ombrel::updater {
namespace {

// This set decides both which characters a backslash can escape and how a delimiter run flanks its
// neighbours.
bool asciiPunctuation(unsigned char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}
bool whitespace(unsigned char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
bool alphanumeric(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The comparison is by exact case, so a scheme in capitals fails it and the link shows as its
// text.
bool allowedUrl(std::string_view url) {
  return url.starts_with("https://") || url.starts_with("http://") || url.starts_with("mailto:");
}

// Escapes `url` for the attribute but inserts `innerHtml` as it is, so callers must pass HTML that
// is already escaped.
std::string link(std::string_view url, std::string_view innerHtml) {
  return "<a href=\"" + escapeHtml(url) + "\">" + std::string(innerHtml) + "</a>";
}

// Removes backslash escapes, as in link destinations and image labels.
std::string unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash before anything but ASCII punctuation, or at the very end, stays as a plain
    // backslash.
    if (text[i] == '\\' && i + 1 < text.size() && asciiPunctuation(text[i + 1])) ++i;
    out += text[i] == '\n' ? ' ' : text[i];
  }
  return out;
}

// A piece of output: HTML already escaped, or a run of "*" or "_" that
// emphasis may consume, with the tags matched emphasis puts around it.
struct Node {
  std::string html;
  // Zero marks a node of finished HTML; otherwise this is the run's character, and `html` stays
  // unused.
  char delim = 0;
  // Characters not yet used up by emphasis; what is left at the end is written out literally.
  int count = 0;
  int length = 0;  // the run's original length
  bool canOpen = false, canClose = false;
  std::string before, after;  // closing tags before the run's text, opening tags after
  int prev = -1, next = -1;   // neighbours on the delimiter stack
};

// Serves for one call of render(), since the scan appends to nodes_. The text is held as a view
// and must outlive the renderer.
class InlineRenderer {
 public:
  InlineRenderer(std::string_view text, bool links) : text_(text), links_(links) { indexBackticks(); }

  std::string render() {
    scan();
    // Needs the complete node list: a run's partner may come much later, and the references taken
    // there rely on nodes_ no longer growing.
    processEmphasis();
    std::string out;
    for (const Node& node : nodes_) {
      if (!node.delim) {
        out += node.html;
        continue;
      }
      // Closing tags end emphasis before the run and opening tags start it after the run, so
      // unused characters of the run stand outside both.
      out += node.before;
      out.append(static_cast<size_t>(node.count), node.delim);
      out += node.after;
    }
    return out;
  }

 private:
  void indexBackticks() {
    for (size_t i = 0; i < text_.size();) {
      if (text_[i] != '`') {
        ++i;
        continue;
      }
      size_t start = i;
      while (i < text_.size() && text_[i] == '`') ++i;
      // Starts are added in ascending order, which the binary search in closingRun() depends on.
      runs_[i - start].push_back(start);
    }
  }

  // The start of the next backtick run of exactly `length` after `from`, or npos.
  size_t closingRun(size_t from, size_t length) const {
    auto it = runs_.find(length);
    if (it == runs_.end()) return std::string_view::npos;
    // Callers pass the last position of the opening run, so that run cannot be found as its own
    // end.
    auto pos = std::upper_bound(it->second.begin(), it->second.end(), from);
    return pos == it->second.end() ? std::string_view::npos : *pos;
  }

  // The bracket that closes the one at `open`, skipping escapes and code
  // spans, or npos. Each text is matched in one pass, kept for later lookups.
  size_t closingBracket(size_t open) {
    if (brackets_.empty()) {
      // Brackets without a partner keep npos. For "[a[b]c]" the entry at 2 becomes 4 and the entry
      // at 0 becomes 6.
      brackets_.assign(text_.size(), std::string_view::npos);
      std::vector<size_t> stack;
      for (size_t i = 0; i < text_.size(); ++i) {
        char c = text_[i];
        if (c == '\\' && i + 1 < text_.size() && asciiPunctuation(text_[i + 1])) {
          ++i;
        } else if (c == '`') {
          size_t end = i;
          while (end < text_.size() && text_[end] == '`') ++end;
          size_t close = closingRun(end - 1, end - i);
          // Lands on the last character skipped, as the loop adds one. Without a closing run only
          // the opening backticks are passed over, just as codeSpan() does, so both passes agree
          // on what is code.
          i = (close == std::string_view::npos ? end : close + (end - i)) - 1;
        } else if (c == '[') {
          stack.push_back(i);
        } else if (c == ']' && !stack.empty()) {
          brackets_[stack.back()] = i;
          stack.pop_back();
        }
      }
    }
    return brackets_[open];
  }

  void text(std::string_view s) {
    // Neighbouring pieces share one node; a new one is started only at the beginning or after a
    // delimiter run.
    if (nodes_.empty() || nodes_.back().delim) nodes_.push_back({});
    nodes_.back().html += escapeHtml(s);
  }
  // Adds `s` without escaping, so whatever it contains must already be escaped.
  void html(std::string s) {
    if (nodes_.empty() || nodes_.back().delim) nodes_.push_back({});
    nodes_.back().html += s;
  }

  void scan() {
    for (size_t i = 0; i < text_.size();) {
      char c = text_[i];
      if (c == '\\' && i + 1 < text_.size() && asciiPunctuation(text_[i + 1])) {
        // The character goes straight out as text, so an escaped "*" or "[" never starts a
        // construct.
        text(text_.substr(i + 1, 1));
        i += 2;
      } else if (c == '`') {
        i = codeSpan(i);
      } else if (c == '*' || c == '_') {
        i = delimiterRun(i);
      } else if (c == '[' || (c == '!' && i + 1 < text_.size() && text_[i + 1] == '[')) {
        i = linkOrImage(i);
      } else if (c == '<') {
        i = autolink(i);
      } else if (c == 'h' && links_ && bareUrlAt(i)) {
        i = bareUrl(i);
      } else if (c == '\n') {
        text(" ");
        ++i;
      } else {
        // Takes at least one character even if it is special, such as an "h" that begins no
        // address or a "!" without "[", so the scan always moves on.
        size_t end = i + 1;
        while (end < text_.size() && !special(end)) ++end;
        text(text_.substr(i, end - i));
        i = end;
      }
    }
  }

  // Characters at which a plain stretch must stop so that scan() can test them. "h" is among them
  // because a bare address may start there.
  bool special(size_t i) const {
    switch (text_[i]) {
      case '\\':
      case '`':
      case '*':
      case '_':
      case '[':
      case '!':
      case '<':
      case '\n':
      case 'h': return true;
      default: return false;
    }
  }

  size_t codeSpan(size_t i) {
    size_t end = i;
    while (end < text_.size() && text_[end] == '`') ++end;
    size_t length = end - i;
    size_t close = closingRun(end - 1, length);
    // Without a run of equal length the backticks are text, and what follows them is scanned as
    // usual.
    if (close == std::string_view::npos) {
      text(text_.substr(i, length));
      return end;
    }
    std::string content(text_.substr(end, close - end));
    for (char& ch : content)
      if (ch == '\n') ch = ' ';
    // All outer spaces are dropped, and content of spaces alone becomes an empty span.
    size_t first = content.find_first_not_of(' ');
    content = first == std::string::npos ? "" : content.substr(first, content.find_last_not_of(' ') - first + 1);
    html("<code>" + escapeHtml(content) + "</code>");
    return close + length;
  }

  size_t delimiterRun(size_t i) {
    char c = text_[i];
    size_t end = i;
    while (end < text_.size() && text_[end] == c) ++end;
    // Start and end of the text count as white space.
    unsigned char before = i == 0 ? ' ' : static_cast<unsigned char>(text_[i - 1]);
    unsigned char after = end == text_.size() ? ' ' : static_cast<unsigned char>(text_[end]);
    // A run can open when text follows it and close when text precedes it; next to punctuation the
    // other side must be white space or punctuation too. Bytes of non-ASCII characters count as
    // neither, so they act like letters.
    bool leftFlanking =
        !whitespace(after) && (!asciiPunctuation(after) || whitespace(before) || asciiPunctuation(before));
    bool rightFlanking =
        !whitespace(before) && (!asciiPunctuation(before) || whitespace(after) || asciiPunctuation(after));
    Node node;
    node.delim = c;
    node.count = node.length = static_cast<int>(end - i);
    if (c == '*') {
      node.canOpen = leftFlanking;
      node.canClose = rightFlanking;
    } else {
      // "_" inside a word neither opens nor closes.
      node.canOpen = leftFlanking && (!rightFlanking || asciiPunctuation(before));
      // In "snake_case_name" both runs flank on both sides with letters around them, so neither
      // flag is set and the underscores stay.
      node.canClose = rightFlanking && (!leftFlanking || asciiPunctuation(after));
    }
    nodes_.push_back(std::move(node));
    return end;
  }

  // "[text](url)" or "![alt](url)"; anything else leaves the bracket as text.
  size_t linkOrImage(size_t i) {
    bool image = text_[i] == '!';
    size_t open = image ? i + 1 : i;
    size_t close = closingBracket(open);
    size_t dest = close == std::string_view::npos ? close : close + 1;
    std::string url;
    size_t end = close == std::string_view::npos ? close : destination(dest, url);
    if (end == std::string_view::npos) {
      // Only "[" or "![" is written; the label is then scanned as ordinary text, so emphasis and
      // links in it still work.
      text(text_.substr(i, open + 1 - i));
      return open + 1;
    }
    std::string_view label = text_.substr(open + 1, close - open - 1);
    if (image) {
      // An image's label is plain text: escapes are removed, but emphasis and code marks in it are
      // not interpreted.
      std::string alt = escapeHtml(unescape(label));
      html(links_ && allowedUrl(url) ? link(url, alt) : alt);
    } else {
      // Links do not nest: inside a link's text, further links show as text.
      std::string inner = InlineRenderer(label, false).render();
      html(links_ && allowedUrl(url) ? link(url, inner) : inner);
    }
    return end;
  }

  // Reads "(url)" or "(<url>)", optionally with a quoted title, at `at`;
  // returns the position after ")" or npos.
  size_t destination(size_t at, std::string& url) {
    // The parenthesis must follow the closing bracket directly.
    if (at >= text_.size() || text_[at] != '(') return std::string_view::npos;
    size_t i = at + 1;
    auto skipSpaces = [&] {
      while (i < text_.size() && (text_[i] == ' ' || text_[i] == '\n')) ++i;
    };
    skipSpaces();
    size_t start = i;
    if (i < text_.size() && text_[i] == '<') {
      ++i;
      while (i < text_.size() && text_[i] != '>' && text_[i] != '<' && text_[i] != '\n') {
        if (text_[i] == '\\' && i + 1 < text_.size() && asciiPunctuation(text_[i + 1])) ++i;
        ++i;
      }
      if (i >= text_.size() || text_[i] != '>') return std::string_view::npos;
      url = unescape(text_.substr(start + 1, i - start - 1));
      ++i;
    } else {
      int depth = 0;
      // Parentheses inside the address must balance: in "(a(b)c)" the first ")" brings the depth
      // back to 0 and the second ends the address.
      while (i < text_.size() && !whitespace(text_[i]) && static_cast<unsigned char>(text_[i]) >= 0x20) {
        char c = text_[i];
        if (c == '\\' && i + 1 < text_.size() && asciiPunctuation(text_[i + 1])) {
          i += 2;
          continue;
        }
        if (c == '(') ++depth;
        if (c == ')') {
          if (depth == 0) break;
          --depth;
        }
        ++i;
      }
      if (depth != 0) return std::string_view::npos;
      url = unescape(text_.substr(start, i - start));
    }
    size_t afterUrl = i;
    skipSpaces();
    // A title must be set off from the address by a space or line feed. It is checked for its
    // closing quote and then dropped.
    if (i < text_.size() && (text_[i] == '"' || text_[i] == '\'') && i > afterUrl) {
      char quote = text_[i++];
      while (i < text_.size() && text_[i] != quote) {
        if (text_[i] == '\\' && i + 1 < text_.size()) ++i;
        ++i;
      }
      if (i >= text_.size()) return std::string_view::npos;
      ++i;
      skipSpaces();
    }
    if (i >= text_.size() || text_[i] != ')') return std::string_view::npos;
    return i + 1;
  }

  // "<scheme:...>" or "<name@host>"; anything else leaves "<" as text.
  size_t autolink(size_t i) {
    size_t end = i + 1;
    while (end < text_.size() && text_[end] != '>' && text_[end] != '<' && !whitespace(text_[end]) &&
           static_cast<unsigned char>(text_[end]) >= 0x20)
      ++end;
    // The content must be non-empty and free of white space; otherwise only "<" is used up, and
    // the rest is scanned again.
    if (end >= text_.size() || text_[end] != '>' || end == i + 1) {
      text("<");
      return i + 1;
    }
    std::string_view inside = text_.substr(i + 1, end - i - 1);
    size_t colon = inside.find(':');
    // The colon's position equals the scheme's length, so a scheme has 2 to 32 characters; "a:b"
    // has 1 and is no address.
    bool uri = colon != std::string_view::npos && colon >= 2 && colon <= 32 &&
               std::isalpha(static_cast<unsigned char>(inside[0]));
    for (size_t k = 1; uri && k < colon; ++k) {
      char ch = inside[k];
      uri = alphanumeric(ch) || ch == '+' || ch == '.' || ch == '-';
    }
    size_t at = inside.find('@');
    bool email = !uri && at != std::string_view::npos && at > 0 && at + 1 < inside.size() &&
                 inside.find('\\') == std::string_view::npos;
    if (!uri && !email) {
      text("<");
      return i + 1;
    }
    std::string url = email ? "mailto:" + std::string(inside) : std::string(inside);
    std::string label = escapeHtml(inside);
    // A well-formed address with a scheme outside the allowed ones loses its angle brackets and
    // shows as text.
    html(links_ && allowedUrl(url) ? link(url, label) : label);
    return end + 1;
  }

  bool bareUrlAt(size_t i) const {
    std::string_view rest = text_.substr(i);
    size_t scheme = rest.starts_with("https://") ? 8 : rest.starts_with("http://") ? 7 : 0;
    if (!scheme) return false;
    if (i > 0) {
      unsigned char before = static_cast<unsigned char>(text_[i - 1]);
      // Inside a word, or right after a non-ASCII character, the scheme does not start an address.
      if (alphanumeric(before) || before >= 0x80) return false;
    }
    // An address needs something after its scheme.
    return scheme < rest.size() && !whitespace(rest[scheme]) && rest[scheme] != '<' &&
           static_cast<unsigned char>(rest[scheme]) >= 0x20;
  }

  size_t bareUrl(size_t i) {
    size_t end = i;
    while (end < text_.size()) {
      unsigned char c = static_cast<unsigned char>(text_[end]);
      if (c == ' ' || c < 0x20 || c == 0x7f || c == '<') break;
      ++end;
    }
    std::string_view url = text_.substr(i, end - i);
    // Drops punctuation that more likely belongs to the sentence. An address ending in "(b))."
    // loses "." and then one ")", as two closing parentheses exceed the one opened; "(b)" stays.
    for (;;) {
      char last = url.back();
      if (last == ')') {
        // A closing parenthesis stays when it closes one opened inside.
        long opens = std::count(url.begin(), url.end(), '(');
        long closes = std::count(url.begin(), url.end(), ')');
        if (closes <= opens) break;
      } else if (std::string_view(".,:;!?\"'").find(last) == std::string_view::npos) {
        break;
      }
      url.remove_suffix(1);
    }
    // Trimming may leave nothing but the scheme. Then a single character goes out as text, and
    // scanning resumes after it.
    if (url.size() <= (url.starts_with("https://") ? 8u : 7u)) {
      text(text_.substr(i, 1));
      return i + 1;
    }
    html(link(url, escapeHtml(url)));
    // Resumes right after the trimmed address, so the dropped punctuation is rendered as normal
    // text.
    return i + url.size();
  }

  // Takes a run off the stack only; its node stays in nodes_, and its remaining characters and
  // tags are still written.
  void unlink(int d) {
    Node& node = nodes_[d];
    if (node.prev >= 0) nodes_[node.prev].next = node.next;
    if (node.next >= 0) nodes_[node.next].prev = node.prev;
    node.prev = node.next = -1;
  }

  // Matches "*" and "_" runs into emphasis, innermost first, as CommonMark
  // does, with a lower bound per kind of closer so that the work stays
  // linear on hostile input.
  void processEmphasis() {
    // Links the delimiter nodes into a list by index, with -1 at both ends, leaving out the HTML
    // nodes between them.
    int first = -1, last = -1;
    for (int k = 0; k < static_cast<int>(nodes_.size()); ++k) {
      if (!nodes_[k].delim) continue;
      nodes_[k].prev = last;
      if (last >= 0) nodes_[last].next = k;
      else first = k;
      last = k;
    }
    std::array<int, 12> bottom;
    bottom.fill(-1);
    for (int closer = first; closer >= 0;) {
      Node& c = nodes_[closer];
      if (!c.canClose) {
        closer = c.next;
        continue;
      }
      // Separates closers that can match different openers: by character, by whether they can also
      // open, and by length modulo 3. A "_" run of length 2 that can also open gets 6 + 3 + 2 =
      // 11, the last of the 12 slots.
      size_t kind = (c.delim == '*' ? 0 : 6) + (c.canOpen ? 3 : 0) + static_cast<size_t>(c.length % 3);
      int opener = c.prev;
      for (; opener >= 0 && opener != bottom[kind]; opener = nodes_[opener].prev) {
        const Node& o = nodes_[opener];
        if (o.delim != c.delim || !o.canOpen) continue;
        // In "*a**b*" the middle run can open and close, and 1 + 2 is a multiple of 3, so it pairs
        // with neither neighbour; the outer two match and "**" stays as text.
        bool oddMatch =
            (o.canClose || c.canOpen) && (o.length + c.length) % 3 == 0 && !(o.length % 3 == 0 && c.length % 3 == 0);
        if (!oddMatch) break;
      }
      if (opener < 0 || opener == bottom[kind]) {
        // Later closers of this kind would fail on the same runs again, so their search stops
        // here.
        bottom[kind] = c.prev;
        int next = c.next;
        // A run that can still open must stay on the stack for a later closer.
        if (!c.canOpen) unlink(closer);
        closer = next;
        continue;
      }
      Node& o = nodes_[opener];
      // With "***" on both sides the first round takes two characters for "strong" and the next
      // takes one for "em" around it.
      int use = o.count >= 2 && c.count >= 2 ? 2 : 1;
      const char* tag = use == 2 ? "strong" : "em";
      // Later matches of a run lie outside earlier ones, so opening tags go in front and closing
      // tags at the back. The runs between the two are then unlinked, which keeps tags from
      // crossing.
      o.after = std::string("<") + tag + ">" + o.after;
      c.before = c.before + "</" + tag + ">";
      o.count -= use;
      c.count -= use;
      while (o.next != closer) unlink(o.next);
      if (o.count == 0) unlink(opener);
      // A closer with characters left is tried again, now against the rest of this opener or an
      // earlier one.
      if (c.count == 0) {
        int next = c.next;
        unlink(closer);
        closer = next;
      }
    }
  }

  std::string_view text_;
  bool links_;
  std::vector<Node> nodes_;
  std::map<size_t, std::vector<size_t>> runs_;
  // Filled on the first bracket lookup, so text without brackets never pays for it.
  std::vector<size_t> brackets_;
};

}  // namespace

std::string escapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string renderInline(std::string_view text) { return InlineRenderer(text, true).render(); }

}  // namespace ombrel::updater
