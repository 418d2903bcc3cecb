/*
 * Builds a self-contained HTML document as one string: style, empty elements, two JSON blocks and
 * the script that fills the elements in. The script draws the first view from the embedded JSON,
 * then loops: it waits with the version it last saw, fetches the current view and renders it, and
 * stops when either message fails. Buttons lock after one answer and unlock when a view with a
 * different prompt arrives; a new view of the same prompt keeps the lock and the checkbox as they
 * are. The C++ functions keep no state between calls.
 */
#include "shell/gtk/update_page.h"

#include <glib.h>

#include <string_view>

namespace ombrel::shell::gtk {
namespace {

// The page's script. It asks for the view ("watch"), renders it, reports
// the size it needs ("fit"), answers with a button ("respond") and then
// waits for the next change ("wait", answered with a number once the view
// changed). Every text goes in as text; only the release notes, already
// escaped HTML from the back end, go in as markup.
constexpr std::string_view kScript = R"js(
'use strict';
(() => {
  const channel = window.webkit.messageHandlers.ombrelUpdate;
  const send = (op, args) => channel.postMessage({ op, args: args || [] });
  const $ = (id) => document.getElementById(id);
  const texts = JSON.parse($('texts').textContent);
  $('notes-heading').textContent = texts.notesHeading;
  $('checkbox-label').textContent = texts.checkbox;
  let view = null;
  let answered = false;

  function button(b) {
    const el = document.createElement('button');
    el.type = 'button';
    el.textContent = b.label;
    el.dataset.action = b.action;
    if (b.default) el.classList.add('default');
    el.disabled = b.disabled;
    el.addEventListener('click', () => answer(b));
    return el;
  }

  async function answer(b) {
    if (!view || answered || b.disabled) return;
    answered = true;
    for (const el of document.querySelectorAll('footer button')) el.disabled = true;
    await send('respond', [view.prompt, b.action, $('checkbox').checked]);
  }

  function render(next) {
    const samePrompt = view && view.prompt === next.prompt;
    view = next;
    if (!samePrompt) answered = false;
    $('title').textContent = view.title;
    $('message').textContent = view.message;
    $('message').hidden = !view.message;
    $('progress').hidden = !view.bar;
    if (view.progress < 0) $('progress').removeAttribute('value');
    else $('progress').value = view.progress;
    $('detail').textContent = view.detail;
    $('detail').hidden = !view.detail;
    $('notes-box').hidden = !view.release;
    if ($('notes').dataset.source !== view.notes) {
      $('notes').innerHTML = view.notes;
      $('notes').dataset.source = view.notes;
    }
    $('choice').hidden = !view.checkbox;
    if (!samePrompt) $('checkbox').checked = view.checked;
    const aside = $('aside');
    const main = $('main-buttons');
    aside.replaceChildren();
    main.replaceChildren();
    for (const b of view.buttons) (b.aside ? aside : main).append(button(b));
    if (answered) for (const el of document.querySelectorAll('footer button')) el.disabled = true;
    document.body.classList.toggle('release', view.release);
    const focusable = document.querySelector('footer button.default:not(:disabled)');
    if (!samePrompt && focusable) focusable.focus();
    requestAnimationFrame(fit);
  }

  function fit() {
    const footer = document.querySelector('footer');
    const width = $('aside').scrollWidth + $('main-buttons').scrollWidth + 24 + 48 + 40;
    const height = document.querySelector('.content').scrollHeight + footer.offsetHeight + 40;
    void send('fit', [Math.ceil(width), Math.ceil(height)]);
  }

  document.addEventListener('keydown', (event) => {
    if (!view) return;
    const enabled = (pick) => view.buttons.find((b) => pick(b) && !b.disabled);
    if (event.key === 'Escape') {
      const b = enabled((b) => b.cancel);
      event.preventDefault();
      if (b) void answer(b);
    } else if (event.key === 'Enter' && !(document.activeElement instanceof HTMLButtonElement)) {
      const b = enabled((b) => b.default);
      event.preventDefault();
      if (b) void answer(b);
    }
  });

  // The page's own menu only where there is text worth copying.
  document.addEventListener('contextmenu', (event) => {
    if (!(event.target instanceof Element) || !event.target.closest('#notes, #detail')) event.preventDefault();
  });

  // Links leave through the back end; the window itself never navigates.
  document.addEventListener('click', (event) => {
    const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
    if (!link) return;
    event.preventDefault();
    const href = link.getAttribute('href') || '';
    if (/^(https:\/\/|http:\/\/|mailto:)/i.test(href)) void send('open', [href]);
  });

  async function follow() {
    render(JSON.parse($('view').textContent));
    let seen = 0;
    for (;;) {
      const changed = await send('wait', [seen]).catch(() => null);
      if (changed === null) return;
      const current = await send('watch').catch(() => null);
      if (typeof current !== 'string') return;
      const { version, view: next } = JSON.parse(current);
      seen = version;
      render(next);
    }
  }
  void follow();
})();
)js";

// The hidden rule is restated with !important because a display value set here beats the browser's
// own rule for that attribute: the notes box and the checkbox label are flex boxes and would stay
// visible when the script hides them. The min-height of 0 lets the notes shrink and scroll inside
// their box instead of pushing the footer out of a body that does not scroll. Button labels do not
// wrap, so the widths that the script's fit function measures are those of the full labels.
constexpr std::string_view kStyle = R"css(
:root { color-scheme: light dark; font: 13px/1.5 system-ui, "Noto Sans CJK SC", sans-serif; }
html, body { margin: 0; height: 100%; overflow: hidden; background: #ffffff; color: #1d1d1f; }
body.dark { background: #1e1e1e; color: #e8e8e8; }
.window { display: flex; flex-direction: column; height: 100%; box-sizing: border-box; padding: 20px 20px 16px; }
.content { display: flex; gap: 16px; flex: 1 1 auto; min-height: 0; }
.icon { width: 64px; height: 64px; flex: none; }
.icon[hidden] { display: none; }
.text { flex: 1 1 auto; min-width: 0; display: flex; flex-direction: column; gap: 8px; }
h1 { font-size: 15px; margin: 0; font-weight: 600; }
p { margin: 0; }
progress { width: 100%; }
#detail { font-size: 12px; opacity: 0.75; word-break: break-word; user-select: text; }
#notes-box { display: flex; flex-direction: column; flex: 1 1 auto; min-height: 0; }
#notes-box[hidden], [hidden] { display: none !important; }
#notes-heading { font-weight: 600; margin-bottom: 4px; }
#notes { flex: 1 1 auto; overflow: auto; border: 1px solid rgba(128,128,128,0.35); border-radius: 6px;
         padding: 8px 12px; user-select: text; }
#notes h1, #notes h2, #notes h3 { font-size: 14px; margin: 8px 0 4px; }
#notes pre { white-space: pre-wrap; }
footer { display: flex; justify-content: space-between; align-items: center; gap: 24px; margin-top: 16px; flex: none; }
footer div { display: flex; gap: 8px; }
button { font: inherit; padding: 4px 14px; border-radius: 6px; border: 1px solid rgba(128,128,128,0.5);
         background: transparent; color: inherit; white-space: nowrap; }
button.default { background: #2f6f4f; border-color: #2f6f4f; color: #ffffff; }
button:disabled { opacity: 0.5; }
label { display: flex; gap: 6px; align-items: center; }
)css";

std::string escapeScriptJson(const nlohmann::json& value) {
  // ASCII-only JSON with "<" escaped cannot end the script element it sits in.
  std::string text = value.dump(-1, ' ', /*ensure_ascii=*/true);
  std::string out;
  for (char c : text) {
    if (c == '<') out += "\\u003c";
    else out += c;
  }
  return out;
}

// Meant for values in double quotes: single quotes pass through unchanged. Each input character is
// handled once, so the ampersands that the replacements bring in are not escaped again.
std::string escapeAttribute(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// Gives the base64 SHA-256 of the script for the page's content policy. The browser hashes the
// exact text between the script tags, so the digest covers all of kScript, including the line
// break it starts with. 32 digest bytes become 44 base64 characters.
std::string scriptHash() {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(kScript.data()), static_cast<gssize>(kScript.size()));
  guint8 digest[32];
  // Goes in as the buffer's size and comes back as the number of bytes written.
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum, digest, &length);
  g_checksum_free(checksum);
  // GLib allocates the encoded text, so it is copied into the string and then freed.
  gchar* encoded = g_base64_encode(digest, length);
  std::string out = encoded;
  g_free(encoded);
  return out;
}

}  // namespace

// texts supplies the fixed labels notesHeading and checkbox. view is the bare view object, not the
// wrapper with version and view that the script gets from "watch". Both are read once, when the
// script starts; later changes come through the message channel.
std::string updatePageHtml(const nlohmann::json& texts, const nlohmann::json& view, const std::string& iconDataUrl,
                           bool dark) {
  // Only data URLs may stand as the icon.
  const bool icon = iconDataUrl.starts_with("data:image/png;base64,");
  std::string html;
  html += "<!DOCTYPE html><html lang=\"zh-Hans\"><head><meta charset=\"utf-8\">";
  // The policy stands ahead of the style and script elements because a meta policy governs only
  // what follows it. Everything is denied except data URLs for images, inline styles and the one
  // script whose hash is named. Inline event handlers in the release notes therefore do not run,
  // and their remote images do not load. Any change to how the script is embedded must keep its
  // hash matching.
  html +=
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
      "style-src 'unsafe-inline'; script-src 'sha256-" +
      scriptHash() + "'; base-uri 'none'; form-action 'none'\">";
  html += "<style>" + std::string(kStyle) + "</style></head>";
  // The dark class is fixed when the document is built; the script does not change it.
  html += std::string("<body") + (dark ? " class=\"dark\"" : "") + "><div class=\"window\"><div class=\"content\">";
  // The image element is present either way; without an accepted icon it is hidden and has no
  // source.
  html += "<img class=\"icon\" alt=\"\"" +
          (icon ? " src=\"" + escapeAttribute(iconDataUrl) + "\"" : std::string(" hidden")) + ">";
  // The script finds these elements by id and uses them without a null check, so an id renamed
  // here must be renamed there and in the style. The maximum of 1 makes progress a fraction: 0.5
  // fills half the bar, and for a negative value the script removes the attribute, which shows an
  // indeterminate bar.
  html +=
      "<div class=\"text\"><h1 id=\"title\"></h1><p id=\"message\"></p><progress id=\"progress\" max=\"1\"></progress>"
      "<p id=\"detail\"></p><div id=\"notes-box\"><div id=\"notes-heading\"></div><div id=\"notes\"></div></div>"
      "<label id=\"choice\"><input id=\"checkbox\" type=\"checkbox\"><span id=\"checkbox-label\"></span></label>"
      "</div></div><footer><div id=\"aside\"></div><div id=\"main-buttons\"></div></footer></div>";
  // Both JSON blocks must precede the script, which runs as soon as it is parsed and looks them up
  // at once. Their type makes them data, not code, so the policy needs no hash for them.
  html += "<script id=\"texts\" type=\"application/json\">" + escapeScriptJson(texts) + "</script>";
  html += "<script id=\"view\" type=\"application/json\">" + escapeScriptJson(view) + "</script>";
  // Nothing may be added between the tags and kScript, not even a space: the hash would no longer
  // match and the browser would refuse to run the script.
  html += "<script>" + std::string(kScript) + "</script></body></html>";
  return html;
}

}  // namespace ombrel::shell::gtk
