/*
 * Splits the notes into lines and turns groups of lines into blocks of HTML. A line is tested
 * against the block kinds in a fixed order, and the first match consumes its lines; what matches
 * nothing becomes a paragraph. Quotes and list items are stripped of marker and indentation into
 * new lines, which a renderer one level deeper handles the same way, so the line tests see nested
 * content as if it stood at the margin. Paragraph and heading text goes through renderInline, code
 * through escapeHtml.
 */
#include "updater/release_notes.h"

#include <vector>

#include "updater/notes_inline.h"

namespace ombrel::updater {
namespace {

using Lines = std::vector<std::string>;

// Quotes and lists nest no deeper than this; deeper content shows as text,
// so hostile notes cannot exhaust the stack.
constexpr int kMaxDepth = 32;

// For a line of spaces alone this is its whole length, which blank() relies on.
size_t indentOf(std::string_view line) {
  size_t n = line.find_first_not_of(' ');
  return n == std::string_view::npos ? line.size() : n;
}
bool blank(std::string_view line) { return indentOf(line) == line.size(); }

// `line` without up to `count` leading spaces.
std::string dedent(std::string_view line, size_t count) {
  return std::string(line.substr(std::min(count, indentOf(line))));
}

std::string_view trim(std::string_view s) {
  size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

struct Fence {
  char mark = 0;
  size_t length = 0, indent = 0;
};

bool fenceOpen(std::string_view line, Fence& fence) {
  size_t indent = indentOf(line);
  if (indent > 3 || indent + 3 > line.size()) return false;
  char c = line[indent];
  if (c != '`' && c != '~') return false;
  size_t end = line.find_first_not_of(c, indent);
  size_t length = (end == std::string_view::npos ? line.size() : end) - indent;
  if (length < 3) return false;
  // A backtick fence's info string holds no backtick.
  if (c == '`' && end != std::string_view::npos && line.find('`', end) != std::string_view::npos) return false;
  fence = {c, length, indent};
  return true;
}

// The closing fence must be at least as long as the opening one and have nothing but spaces after
// it, so a line of three backticks inside a fence of four is code.
bool fenceClose(std::string_view line, const Fence& fence) {
  size_t indent = indentOf(line);
  if (indent > 3) return false;
  size_t end = line.find_first_not_of(fence.mark, indent);
  size_t length = (end == std::string_view::npos ? line.size() : end) - indent;
  return length >= fence.length && (end == std::string_view::npos || blank(line.substr(end)));
}

int headingLevel(std::string_view line) {
  size_t indent = indentOf(line);
  if (indent > 3) return 0;
  size_t level = 0;
  while (indent + level < line.size() && line[indent + level] == '#') ++level;
  // The space is required, so "#5" at the start of a line is not a heading.
  if (level < 1 || level > 6 || indent + level >= line.size() || line[indent + level] != ' ') return 0;
  return static_cast<int>(level);
}

bool thematicBreak(std::string_view line) {
  if (indentOf(line) > 3) return false;
  char mark = 0;
  int count = 0;
  for (char c : line) {
    if (c == ' ') continue;
    if (c != '-' && c != '*' && c != '_') return false;
    if (mark && c != mark) return false;
    mark = c;
    ++count;
  }
  return count >= 3;
}

bool quoteLine(std::string_view line) {
  size_t indent = indentOf(line);
  return indent <= 3 && indent < line.size() && line[indent] == '>';
}

struct Marker {
  bool ordered = false;
  char kind = 0;       // the bullet, or "." or ")" of an ordered list
  long start = 0;      // number of an ordered item
  size_t indent = 0;   // spaces before the marker
  size_t content = 0;  // column where the item's text starts
};

bool listMarker(std::string_view line, Marker& marker) {
  size_t at = indentOf(line);
  if (at >= line.size()) return false;
  Marker m;
  m.indent = at;
  char c = line[at];
  size_t after;
  if (c == '-' || c == '*' || c == '+') {
    m.kind = c;
    after = at + 1;
  } else {
    size_t end = at;
    while (end < line.size() && end - at < 10 && line[end] >= '0' && line[end] <= '9') ++end;
    // The loop above reads up to ten digits so that a number of more than nine is noticed and
    // refused; nine digits fit a long on every platform.
    if (end == at || end - at > 9 || end >= line.size() || (line[end] != '.' && line[end] != ')')) return false;
    m.ordered = true;
    m.kind = line[end];
    m.start = std::stol(std::string(line.substr(at, end - at)));
    after = end + 1;
  }
  if (after >= line.size() || line[after] != ' ') return false;
  // In "-   x" the text starts at column 4. With six spaces only one belongs to the marker, so it
  // starts at column 2 and keeps five; an item without text also counts one space.
  size_t spaces = indentOf(line.substr(after));
  // Text after more than four spaces keeps its extra indentation.
  m.content = after + (spaces > 4 || after + spaces == line.size() ? 1 : spaces);
  marker = m;
  return true;
}

class BlockRenderer {
 public:
  explicit BlockRenderer(int depth) : depth_(depth) {}

  // `tight` renders paragraphs without "p", as in the items of tight lists.
  std::string render(const Lines& lines, bool tight) {
    std::string out;
    for (size_t i = 0; i < lines.size();) {
      const std::string& line = lines[i];
      Fence fence;
      Marker marker;
      if (blank(line)) {
        ++i;
      } else if (fenceOpen(line, fence)) {
        std::string code;
        size_t k = i + 1;
        for (; k < lines.size() && !fenceClose(lines[k], fence); ++k) {
          // Line feeds go between code lines, not after the last one.
          if (k > i + 1) code += '\n';
          code += dedent(lines[k], fence.indent);
        }
        out += "<pre><code>" + escapeHtml(code) + "</code></pre>";
        // A fence that is never closed runs to the end of these lines.
        i = k < lines.size() ? k + 1 : k;
      } else if (int level = headingLevel(line)) {
        out += heading(line, level);
        ++i;
      } else if (thematicBreak(line)) {
        // Tested before list markers, because "- - -" and "* * *" would also pass as list items.
        out += "<hr>";
        ++i;
      } else if (quoteLine(line) && depth_ < kMaxDepth) {
        Lines inner;
        // Only lines with their own ">" belong to the quote; a plain line after it starts a new
        // block.
        for (; i < lines.size() && quoteLine(lines[i]); ++i) {
          std::string_view rest = std::string_view(lines[i]).substr(indentOf(lines[i]) + 1);
          if (rest.starts_with(' ')) rest.remove_prefix(1);
          inner.emplace_back(rest);
        }
        out += "<blockquote>" + BlockRenderer(depth_ + 1).render(inner, false) + "</blockquote>";
      } else if (listMarker(line, marker) && depth_ < kMaxDepth) {
        i = list(lines, i, marker, out);
      } else {
        std::string text = std::string(trim(line));
        // The first line is taken without a test, so the loop always advances, even for a quote or
        // list line that is too deep to nest.
        for (++i; i < lines.size() && !blank(lines[i]) && !interruptsParagraph(lines[i]); ++i)
          text += "\n" + std::string(trim(lines[i]));
        std::string html = renderInline(text);
        out += tight ? html : "<p>" + html + "</p>";
      }
    }
    return out;
  }

 private:
  bool interruptsParagraph(std::string_view line) const {
    Fence fence;
    Marker marker;
    if (fenceOpen(line, fence) || headingLevel(line) || thematicBreak(line) || quoteLine(line)) return true;
    // An ordered item ends a paragraph only if it is numbered 1, so a wrapped line such as "1999.
    // It began" stays text.
    return listMarker(line, marker) && (!marker.ordered || marker.start == 1);
  }

  static std::string heading(std::string_view line, int level) {
    // "## Title ##" gives "Title", while "# C#" keeps its last "#" because no space comes before
    // it.
    std::string_view text = trim(line.substr(indentOf(line) + static_cast<size_t>(level)));
    // A closing run of "#" goes when white space precedes it.
    size_t hashes = text.find_last_not_of('#');
    if (hashes == std::string_view::npos) text = {};
    else if (hashes + 1 < text.size() && text[hashes] == ' ') text = trim(text.substr(0, hashes));
    std::string tag = "h" + std::to_string(level);
    return "<" + tag + ">" + renderInline(text) + "</" + tag + ">";
  }

  // Renders the list starting at `first`; returns the line after it.
  size_t list(const Lines& lines, size_t first, const Marker& kind, std::string& out) {
    std::vector<Lines> items;
    // One blank line between two items, or inside an item before more of its content, makes the
    // whole list loose, so its paragraphs get "p" tags.
    bool loose = false;
    size_t i = first;
    Marker marker = kind;
    for (;;) {
      Lines item{lines[i].substr(std::min(marker.content, lines[i].size()))};
      bool afterBlank = false, inFence = false;
      Fence fence;
      // The item's first line may open a fence itself, as in a marker followed by three backticks.
      if (fenceOpen(item[0], fence)) inFence = true;
      size_t k = i + 1;
      for (; k < lines.size(); ++k) {
        const std::string& line = lines[k];
        if (blank(line)) {
          afterBlank = true;
          item.emplace_back();
          continue;
        }
        size_t indent = indentOf(line);
        Marker nested;
        bool isMarker = listMarker(line, nested);
        // A line belongs to the item when it reaches the text column. A marker needs only to be
        // indented further than the item's own, so " - b" below "1. a" is nested although it is
        // short of column 3.
        if (indent >= marker.content || (isMarker && indent > marker.indent)) {
          if (afterBlank) loose = true;
          afterBlank = false;
          item.push_back(dedent(line, std::min(indent, marker.content)));
        } else if (!afterBlank && !inFence && !isMarker && !interruptsParagraph(line) && lazyAllowed(item)) {
          // An unindented line right after the item's text continues it.
          item.push_back(std::string(trim(line)));
        } else {
          break;
        }
        Fence f;
        // The test uses the line as stored in the item, without its indentation. While a fence is
        // open, unindented text cannot continue the item.
        if (inFence ? fenceClose(item.back(), fence) : fenceOpen(item.back(), f)) {
          inFence = !inFence;
          if (inFence) fence = f;
        }
      }
      while (!item.empty() && blank(item.back())) item.pop_back();
      items.push_back(std::move(item));
      i = k;
      Marker next;
      // A change of bullet or of "." to ")" ends this list, and render() starts a new one at that
      // line.
      if (i >= lines.size() || !listMarker(lines[i], next) || next.ordered != kind.ordered || next.kind != kind.kind)
        break;
      if (afterBlank) loose = true;
      // The next item is measured by its own marker, since its indentation and text column may
      // differ; tag and start number still come from the first.
      marker = next;
    }
    std::string tag = kind.ordered ? "ol" : "ul";
    out += "<" + tag;
    if (kind.ordered && kind.start != 1) out += " start=\"" + std::to_string(kind.start) + "\"";
    out += ">";
    // Items are rendered only now, because any of them may have made the list loose.
    for (const Lines& item : items) out += "<li>" + BlockRenderer(depth_ + 1).render(item, !loose) + "</li>";
    out += "</" + tag + ">";
    return i;
  }

  // Lazy continuation applies only while the item's last line is text.
  static bool lazyAllowed(const Lines& item) {
    // Below "- a" and an indented "- b", a plain "c" joins the outer item here and then, in the
    // nested renderer, the text of "b".
    const std::string& last = item.back();
    Fence fence;
    return !blank(last) && !fenceOpen(last, fence) && !headingLevel(last) && !thematicBreak(last);
  }

  int depth_;
};

}  // namespace

std::string renderReleaseNotes(std::string_view markdown) {
  Lines lines;
  std::string line;
  for (size_t i = 0; i < markdown.size(); ++i) {
    char c = markdown[i];
    if (c == '\r' || c == '\n') {
      // "\r\n" counts as one line end; a "\r" or "\n" alone also ends a line.
      if (c == '\r' && i + 1 < markdown.size() && markdown[i + 1] == '\n') ++i;
      lines.push_back(std::move(line));
      line.clear();
    } else if (c == '\t') {
      // The block tests count spaces alone, so tabs must be replaced first; each becomes four
      // spaces whatever its column.
      line += "    ";
    } else {
      line += c;
    }
  }
  // Keeps a last line that has no line end.
  if (!line.empty()) lines.push_back(std::move(line));
  return BlockRenderer(0).render(lines, false);
}

}  // namespace ombrel::updater
