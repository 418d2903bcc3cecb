// The release-notes renderer: every block and inline rule of its Markdown
// subset, the allowed link schemes and escaping of everything else.
#include <gtest/gtest.h>

#include "updater/release_notes.h"

namespace ombrel::updater {
namespace {

// Compares the HTML from renderReleaseNotes, character by character, with what is expected for
// short pieces of Markdown. Each test covers one area as a table of pairs that expectAll walks
// through, so a new rule needs only another row. The last test is different: it feeds very large,
// deeply nested input and checks only the rough shape of the result.
struct Case {
  const char* markdown;
  const char* html;
};

void expectAll(std::initializer_list<Case> cases) {
  // EXPECT_EQ lets the remaining rows run after a mismatch, and the message names the Markdown,
  // since all rows share this one line.
  for (const Case& c : cases) EXPECT_EQ(renderReleaseNotes(c.markdown), c.html) << "markdown: " << c.markdown;
}

// A heading takes one to six "#" and a space, and a closing run is dropped only after a space: "##
// C# ##" keeps the "#" of "C#". A fence is closed by a run at least as long as the one that opened
// it, so "~~~" is code inside "~~~~", and an unclosed fence runs to the end. The fence's own
// indentation is taken off its lines: with two spaces, "    more" keeps two.
TEST(UpdaterReleaseNotes, Blocks) {
  expectAll({
      {"", ""},
      {"one\ntwo\n\nthree", "<p>one two</p><p>three</p>"},
      {"one\r\ntwo\rthree", "<p>one two three</p>"},
      {"# Title", "<h1>Title</h1>"},
      {"###### Six ######", "<h6>Six</h6>"},
      {"## C# ##", "<h2>C#</h2>"},
      {"## Not#closed#", "<h2>Not#closed#</h2>"},
      {"####### seven", "<p>####### seven</p>"},
      {"#nospace", "<p>#nospace</p>"},
      {"text\n# heading", "<p>text</p><h1>heading</h1>"},
      {"---", "<hr>"},
      {" * * *", "<hr>"},
      {"___", "<hr>"},
      {"-*-", "<p>-*-</p>"},
      {"text\n***\nmore", "<p>text</p><hr><p>more</p>"},
      {"```js\nlet a = 1 < 2;\n\n  x\n```\nafter", "<pre><code>let a = 1 &lt; 2;\n\n  x</code></pre><p>after</p>"},
      {"~~~~\n~~~\nstill code", "<pre><code>~~~\nstill code</code></pre>"},
      {"  ```\n  indented\n    more\n  ```", "<pre><code>indented\n  more</code></pre>"},
      {"> quoted\n>more\n\nout", "<blockquote><p>quoted more</p></blockquote><p>out</p>"},
      {"> # Head\n> - item", "<blockquote><h1>Head</h1><ul><li>item</li></ul></blockquote>"},
      {"> > deep", "<blockquote><blockquote><p>deep</p></blockquote></blockquote>"},
  });
}

// A different marker starts a new list, even "1)" after "1.". The start attribute appears only
// when the first number is not 1, and a number of ten digits is no marker. Continuation is
// measured from the item's text: after "10. " that is four columns. A blank line between items
// wraps them in paragraphs, but one after the last item does not.
TEST(UpdaterReleaseNotes, Lists) {
  expectAll({
      {"- a\n- b", "<ul><li>a</li><li>b</li></ul>"},
      {"* a\n+ b", "<ul><li>a</li></ul><ul><li>b</li></ul>"},
      {"1. one\n2. two", "<ol><li>one</li><li>two</li></ol>"},
      {"3) three\n4) four", "<ol start=\"3\"><li>three</li><li>four</li></ol>"},
      {"1. a\n1) b", "<ol><li>a</li></ol><ol><li>b</li></ol>"},
      {"1234567890. ten digits", "<p>1234567890. ten digits</p>"},
      {"-not a list", "<p>-not a list</p>"},
      // Continuation lines indented to the item's text, and lazy ones.
      {"- first\n  more\nlazy", "<ul><li>first more lazy</li></ul>"},
      {"10. ten\n    more", "<ol start=\"10\"><li>ten more</li></ol>"},
      // Nested lists by deeper indentation.
      {"- a\n  - b\n    - c\n- d", "<ul><li>a<ul><li>b<ul><li>c</li></ul></li></ul></li><li>d</li></ul>"},
      {"1. a\n  - b", "<ol><li>a<ul><li>b</li></ul></li></ol>"},
      // Blank lines inside items make the list loose.
      {"- a\n\n  second\n- b", "<ul><li><p>a</p><p>second</p></li><li><p>b</p></li></ul>"},
      {"- a\n\n- b", "<ul><li><p>a</p></li><li><p>b</p></li></ul>"},
      {"- a\n\nafter", "<ul><li>a</li></ul><p>after</p>"},
      // A line that starts another block ends the item.
      {"- a\n# h", "<ul><li>a</li></ul><h1>h</h1>"},
      {"- a\n> q", "<ul><li>a</li></ul><blockquote><p>q</p></blockquote>"},
      {"- a\n---", "<ul><li>a</li></ul><hr>"},
      {"- ```\n  code\n  ```", "<ul><li><pre><code>code</code></pre></li></ul>"},
      // Only an ordered list starting at 1 interrupts a paragraph.
      {"The year\n2024. was good", "<p>The year 2024. was good</p>"},
      {"Steps:\n1. go", "<p>Steps:</p><ol><li>go</li></ol>"},
      {"Items:\n- x", "<p>Items:</p><ul><li>x</li></ul>"},
  });
}

// "_" inside a word is literal while "*" is not, so "2*3*4" gets emphasis. A backslash escapes
// punctuation only, which leaves "\a" as it is. Double backticks allow a single one inside, and
// one space at each end is dropped. An image becomes a link to its address, not an img element,
// and a link inside another link's text keeps only its text, as HTML anchors cannot nest.
TEST(UpdaterReleaseNotes, Inlines) {
  expectAll({
      {"*em* _em_ **strong** __strong__",
       "<p><em>em</em> <em>em</em> <strong>strong</strong> <strong>strong</strong></p>"},
      {"***both***", "<p><em><strong>both</strong></em></p>"},
      {"snake_case_name and 2*3*4", "<p>snake_case_name and 2<em>3</em>4</p>"},
      {"*not closed", "<p>*not closed</p>"},
      {"**a *b* c**", "<p><strong>a <em>b</em> c</strong></p>"},
      {"`code *x*` and `` a ` b ``", "<p><code>code *x*</code> and <code>a ` b</code></p>"},
      {"`line\nbreak`", "<p><code>line break</code></p>"},
      {"`unclosed", "<p>`unclosed</p>"},
      {"\\*literal\\* \\[x\\] \\a", "<p>*literal* [x] \\a</p>"},
      {"[site](https://example.org/a?b=1&c=2)", "<p><a href=\"https://example.org/a?b=1&amp;c=2\">site</a></p>"},
      {"[*em* link](<http://example.org/a b>)", "<p><a href=\"http://example.org/a b\"><em>em</em> link</a></p>"},
      {"[mail](mailto:dev@example.org \"title\")", "<p><a href=\"mailto:dev@example.org\">mail</a></p>"},
      {"[wiki](https://en.wikipedia.org/wiki/A_(b))",
       "<p><a href=\"https://en.wikipedia.org/wiki/A_(b)\">wiki</a></p>"},
      {"![logo](https://example.org/l.png)", "<p><a href=\"https://example.org/l.png\">logo</a></p>"},
      {"[outer [inner](https://a.example)](https://b.example)", "<p><a href=\"https://b.example\">outer inner</a></p>"},
      {"[no url] and [broken](", "<p>[no url] and [broken](</p>"},
      {"<https://example.org/x> <dev@example.org>",
       "<p><a href=\"https://example.org/x\">https://example.org/x</a> "
       "<a href=\"mailto:dev@example.org\">dev@example.org</a></p>"},
      {"a <b> c", "<p>a &lt;b&gt; c</p>"},
      {"line one\nline two", "<p>line one line two</p>"},
  });
}

TEST(UpdaterReleaseNotes, BareAddresses) {
  expectAll({
      {"See https://example.org/x.", "<p>See <a href=\"https://example.org/x\">https://example.org/x</a>.</p>"},
      {"(http://example.org/a_(b))!", "<p>(<a href=\"http://example.org/a_(b)\">http://example.org/a_(b)</a>)!</p>"},
      {"\"https://example.org/q\"?", "<p>&quot;<a href=\"https://example.org/q\">https://example.org/q</a>&quot;?</p>"},
      {"https://example.org/a<b", "<p><a href=\"https://example.org/a\">https://example.org/a</a>&lt;b</p>"},
      {"xhttps://example.org", "<p>xhttps://example.org</p>"},
      {"見https://example.org", "<p>見https://example.org</p>"},
      {"https:// alone", "<p>https:// alone</p>"},
      {"ftp://example.org", "<p>ftp://example.org</p>"},
      // "*" is not among the dropped trailing characters.
      {"*https://example.org/x*", "<p>*<a href=\"https://example.org/x*\">https://example.org/x*</a></p>"},
  });
}

// A refused target drops the link but keeps its text, so the reader loses no words. Relative paths
// are refused as well, and the scheme is compared in lower case only, which is why "HTTPS:" gives
// plain text.
TEST(UpdaterReleaseNotes, OnlyWebAndMailLinksAreLinks) {
  expectAll({
      {"[click](javascript:alert(1))", "<p>click</p>"},
      {"[file](file:///etc/passwd)", "<p>file</p>"},
      {"![x](data:image/png;base64,AAAA)", "<p>x</p>"},
      {"<javascript:alert(1)>", "<p>javascript:alert(1)</p>"},
      {"[rel](/relative/path)", "<p>rel</p>"},
      {"[upper](HTTPS://example.org)", "<p>upper</p>"},
  });
}

// Entities in the source are not recognised, so "&amp;" is escaped again and shows as typed.
// Quotes are escaped inside href too, as a bare one would end the attribute and let the rest
// become attributes of its own.
TEST(UpdaterReleaseNotes, EscapesEverything) {
  expectAll({
      {"<script>alert('x')</script>", "<p>&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;</p>"},
      {"# <img src=x onerror=y>", "<h1>&lt;img src=x onerror=y&gt;</h1>"},
      {"[a](https://e.org/\"onmouseover=\"x)", "<p><a href=\"https://e.org/&quot;onmouseover=&quot;x\">a</a></p>"},
      {"AT&T &amp;", "<p>AT&amp;T &amp;amp;</p>"},
      {"```\n</code></pre><script>\n```", "<pre><code>&lt;/code&gt;&lt;/pre&gt;&lt;script&gt;</code></pre>"},
      {"`<b>`", "<p><code>&lt;b&gt;</code></p>"},
  });
}

TEST(UpdaterReleaseNotes, HostileNestingStaysBounded) {
  // Far deeper than any real notes: rendered without exhausting the stack,
  // the part beyond the nesting limit as text.
  std::string quotes(100000, '>');
  std::string html = renderReleaseNotes(quotes + " x");
  EXPECT_TRUE(html.starts_with("<blockquote><blockquote>"));
  // The outer levels are real quotes, and escaped ">" signs show that the levels past the limit
  // came out as text and were not dropped.
  EXPECT_NE(html.find("&gt;&gt;"), std::string::npos);

  std::string stars;
  // Nine characters, 50000 times over, make 450000 characters of openers that are never closed,
  // the inline counterpart of the nested quotes.
  for (int i = 0; i < 50000; ++i) stars += "*a _b [c ";
  // Only asks that the call returns with some output; the exact text is of no interest here.
  EXPECT_FALSE(renderReleaseNotes(stars).empty());
}

}  // namespace
}  // namespace ombrel::updater
