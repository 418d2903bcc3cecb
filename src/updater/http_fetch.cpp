/*
 * Performs the updater's GET requests with libcurl and passes the body of a 200 response to the
 * caller's sink. httpFetch returns a closure that follows redirects itself: it checks an address,
 * runs getOnce for a single request, and repeats with the redirect getOnce reports. Within getOnce
 * a Transfer links libcurl's callbacks to the sink and remembers why a transfer ended.
 * Cancellation comes from another direction, by waking the multi handle's wait.
 */
#include "updater/http_fetch.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <fmt/format.h>
#include <algorithm>
#include <cctype>
#include <mutex>

namespace ombrel::updater {
namespace {

constexpr int kMaxRedirects = 10;

// libcurl's global setup must run before other use and only once, so both entry points call this
// and call_once drops the repeats.
void initCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The unsigned char parameter keeps bytes above 127 from reaching tolower as negative values,
// which would be undefined.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

bool loopbackHost(std::string host) {
  host = lower(host);
  // IPv6 hosts stand in brackets within a URL, but inet_pton accepts only the bare address.
  if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
  if (host == "localhost") return true;
  in_addr v4{};
  // The whole 127 block is loopback: in host byte order such an address is 0x7F000001, for
  // example, and shifting it right by 24 leaves 127.
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// Frees the string that curl_url_get allocates, also when a later part fails; curl_free accepts
// the null of a part never filled.
struct UrlPart {
  char* text = nullptr;
  ~UrlPart() { curl_free(text); }
};

bool allowedUrl(const std::string& url) {
  CURLU* handle = curl_url();
  if (!handle) return false;
  UrlPart scheme, host;
  // Without flags, an address lacking a scheme is refused here and no scheme is guessed for it.
  bool ok = curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
            curl_url_get(handle, CURLUPART_SCHEME, &scheme.text, 0) == CURLUE_OK &&
            curl_url_get(handle, CURLUPART_HOST, &host.text, 0) == CURLUE_OK;
  curl_url_cleanup(handle);
  if (!ok) return false;
  std::string s = lower(scheme.text);
  return s == "https" || (s == "http" && loopbackHost(host.text));
}

std::string reasonFor(long code) {
  switch (code) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 410: return "Gone";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

// One transfer on a multi handle, so that a cancellation can wake the wait.
struct Transfer {
  const BodySink* sink = nullptr;
  std::string statusLine;  // the last response's, without "HTTP/x "
  bool stopped = false;    // the sink asked to stop
  CURL* easy = nullptr;

  // Runs once per header line. Each "HTTP/" line replaces the one before, so an interim response's
  // status gives way to the final one. Returning less than the full length would make libcurl
  // abort.
  static size_t header(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
      size_t space = line.find(' ');
      std::string_view rest = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
      while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n' || rest.back() == ' ')) rest.remove_suffix(1);
      t->statusLine = rest;
    }
    return size * count;
  }

  static size_t body(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    long code = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
    // Bodies of redirects and failures are not the document.
    if (code != 200) return size * count;
    if (!(*t->sink)(std::string_view(data, size * count))) {
      t->stopped = true;
      // Makes libcurl end the transfer with a write error; the stopped flag lets getOnce tell this
      // from a real failure.
      return CURL_WRITEFUNC_ERROR;
    }
    return size * count;
  }
};

// Makes one request without following redirects. Success with `redirect` filled means the caller
// has to go on to that address; success with it empty means the body was delivered or the sink had
// enough.
Status getOnce(const std::string& url, const std::string& agent, Cancellation& cancel, const BodySink& sink,
               std::string& redirect) {
  CURL* easy = curl_easy_init();
  CURLM* multi = curl_multi_init();
  if (!easy || !multi) {
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    return fail("out of memory");
  }
  Transfer t;
  t.sink = &sink;
  t.easy = easy;
  char errorText[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str());
  // Redirects are left to httpFetch, so that each new address passes checkUpdateUrl before it is
  // contacted.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https,http");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  curl_multi_add_handle(multi, easy);

  int wakeId = cancel.onCancel([multi] { curl_multi_wakeup(multi); });
  CURLcode result = CURLE_OK;
  for (int running = 1; running;) {
    // Tested before each round, which also catches a cancellation made before the callback was
    // registered. One that arrives after this test makes the coming poll return at once.
    if (cancel.cancelled()) break;
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued))
      if (msg->msg == CURLMSG_DONE) result = msg->data.result;
    // A cancellation wakes the wait at once; libcurl shortens it for its own timers.
    if (running) curl_multi_poll(multi, nullptr, 0, 10000, nullptr);
  }
  // The callback holds the multi handle, so it has to be gone before that handle is cleaned up
  // below.
  cancel.remove(wakeId);

  long code = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
  char* location = nullptr;
  curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
  // Copied now because the location text belongs to the easy handle. A 3xx response without a
  // location leaves this empty and fails further down as a status other than 200.
  redirect = (code >= 300 && code < 400 && location) ? location : "";
  curl_multi_remove_handle(multi, easy);
  curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);

  // The order matters: a cancellation wins over any other outcome, and a stop asked for by the
  // sink must be recognised before its write error is taken for a failure.
  if (cancel.cancelled()) return fail(cancelledError());
  if (t.stopped) return {};
  if (result != CURLE_OK) {
    std::string why = errorText[0] ? errorText : curl_easy_strerror(result);
    return fail(fmt::format("GET {}: {}", url, why));
  }
  if (!redirect.empty()) return {};
  if (code != 200) {
    std::string status = t.statusLine;
    // HTTP/2 sends no reason phrase, so a status line of just "404" becomes "404 Not Found". A
    // code unknown to reasonFor leaves a trailing space, which is trimmed next.
    if (status.empty() || status == std::to_string(code)) status = fmt::format("{} {}", code, reasonFor(code));
    while (status.ends_with(' ')) status.pop_back();
    return fail(fmt::format("GET {}: {}", url, status));
  }
  return {};
}

}  // namespace

std::string userAgent(std::string_view version) { return "Ovato/0.5.1 Ombrel/" + std::string(version); }

Status checkUpdateUrl(const std::string& url) {
  initCurl();
  if (!allowedUrl(url)) return fail(fmt::format("refusing to download {}: updates need HTTPS", url));
  return {};
}

Fetch httpFetch(std::string agent, std::shared_ptr<Cancellation> cancel) {
  return
      [agent = std::move(agent), cancel = std::move(cancel)](const std::string& url, const BodySink& sink) -> Status {
        initCurl();
        std::string current = url;
        for (int hop = 0;; ++hop) {
          TRY(checkUpdateUrl(current));
          std::string redirect;
          TRY(getOnce(current, agent, *cancel, sink, redirect));
          if (redirect.empty()) return {};
          // Hop 0 is the original request, so ten redirects allow eleven requests; if the eleventh
          // redirects again, the fetch fails.
          if (hop == kMaxRedirects) return fail(fmt::format("GET {}: stopped after {} redirects", url, kMaxRedirects));
          current = redirect;
        }
      };
}

}  // namespace ombrel::updater
