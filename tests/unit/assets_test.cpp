/*
 * Sends hand-made requests to the asset server and compares status, headers and body with tables
 * of expected answers. The request tests share a fixture that builds a folder tree, serves its
 * inner folder under one fixed token and removes the tree afterwards. Bodies are read back through
 * the descriptors the responses carry, so a slice taken at the wrong offset shows up as wrong
 * bytes. The last two tests need no files and check the content types and the HTTP date functions
 * on their own.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/content_types.h"
#include "assets/http_content.h"
#include "assets/serve.h"
#include "resources/resource_root.h"
#include "support/scheme_body.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using shell::SchemeRequest;
using shell::SchemeResponse;
using testing::bodyOf;

const std::string kToken = "QWERTYUIOPASDFGHJKLZXCVBNM";
// 2024-05-01 12:00:00 UTC; the file's time also carries 0.75 s that the
// validator drops.
constexpr time_t kModified = 1714564800;
// kModified written as an HTTP date, which has whole seconds only.
const std::string kLastModified = "Wed, 01 May 2024 12:00:00 GMT";

// The bytes count from 0 to 250 and start again, so byte 900 is 900 - 3 * 251 = 147. The period
// divides no round offset such as 100 or 500, so a slice that starts at the wrong place differs
// from the expected one unless it is off by a multiple of 251.
std::string pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

// The listing holds a descriptor of its own while it runs and counts it too. That adds the same
// amount to each call, so only the difference between two counts means anything.
size_t openDescriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// The path goes in exactly as given, with no percent-encoding, so callers pass it already decoded.
SchemeRequest request(std::string method, std::string path,
                      std::vector<std::pair<std::string, std::string>> headers = {}) {
  return SchemeRequest{
      .method = std::move(method), .url = "localasset://localhost" + path, .path = path, .headers = std::move(headers)};
}

// An empty name gives the token with its closing slash and nothing more, and an absolute path
// gives two slashes in a row after the token.
std::string at(const std::string& relative) { return "/" + kToken + "/" + relative; }

void write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// ftruncate sets the size without writing data, so a file at the size limit costs next to no disk
// space or time; it reads as zeros. The ASSERT macros return from this function only, so the
// caller carries on after a failure here.
void sparse(const fs::path& path, off_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

// A served folder "root" inside a scratch folder that also holds a file
// outside it, with every kind of entry a request may meet.
class AssetRequest : public ::testing::Test {
 protected:
  // The tree pairs files to be served with near misses of them. Names, sizes and link targets are
  // tied to the expectations in the tests below, so a change here has to be matched there.
  void SetUp() override {
    std::string scratch = (fs::temp_directory_path() / "ombrel-assets-XXXXXX").string();
    ASSERT_NE(::mkdtemp(scratch.data()), nullptr);
    // Set only after mkdtemp has succeeded: TearDown runs even when SetUp fails, and it removes
    // whatever base_ names.
    base_ = scratch;
    root_ = base_ / "root";
    write(base_ / "x.png", "outside");
    write(root_ / "img.png", pattern(1000));
    const struct timespec times[2] = {{kModified, 750000000}, {kModified, 750000000}};
    // The time is set after the write, which would otherwise replace it with the current one.
    ASSERT_EQ(::utimensat(AT_FDCWD, (root_ / "img.png").c_str(), times, 0), 0);
    // Needs a file system that tells case apart; on another this would overwrite img.png with five
    // bytes.
    write(root_ / "IMG.PNG", "upper");
    write(root_ / ".x.png", "hidden");
    write(root_ / "notes.txt", "notes");
    write(root_ / "page.md", "# page");
    write(root_ / "picture", "picture");
    write(root_ / "a b/c/img/x.png", "nested");
    // Present on disk, so only the path rule can refuse them.
    write(root_ / "a.png:b.png", "colon");
    write(root_ / "NUL/x.png", "device");
    write(root_ / "COM1/x.png", "device");
    write(root_ / "empty.png", "");
    fs::create_directories(root_ / "shots.png");
    fs::create_directories(root_ / "pipe");
    // Opening a pipe for reading normally waits for a writer, and none ever comes, so a server
    // that opened it that way would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((root_ / "pipe/x.png").c_str(), 0644), 0);
    fs::create_directories(root_ / "nested");
    fs::create_symlink("img.png", root_ / "inside.png");
    // Relative targets start from the folder of the link: this one climbs from nested to
    // root/img.png and stays inside, while the next climbs from root to the x.png beside it,
    // outside.
    fs::create_symlink("../img.png", root_ / "nested/link.png");
    fs::create_symlink("../x.png", root_ / "outside.png");
    // The target lies inside the root, yet the request for it is expected to fail: an absolute
    // link is refused wherever it leads.
    fs::create_symlink(root_ / "img.png", root_ / "absolute.png");
    fs::create_symlink("missing.png", root_ / "dangling.png");
    // The limit itself is still served, and one byte more is refused.
    sparse(root_ / "big.png", kMaxAssetSize);
    sparse(root_ / "bigger.png", kMaxAssetSize + 1);
  }
  void TearDown() override { fs::remove_all(base_); }

  SchemeResponse serve(const SchemeRequest& r) { return serveAssetRequest(r, root_.string(), kToken); }

  fs::path base_, root_;
};

// Applied to refusals as well as to served images, since these headers must not depend on the
// outcome.
void expectFixedHeaders(const SchemeResponse& response) {
  EXPECT_EQ(response.header("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(response.header("Content-Security-Policy"), "default-src 'none'; sandbox");
  EXPECT_EQ(response.header("Cache-Control"), "no-store");
}

constexpr const char* kNotFound = "404 page not found\n";
const std::string kPlain = "text/plain; charset=utf-8";
constexpr const char* kUnsatisfiable = "416 requested range not satisfiable\n";

// Refusals share one status and one text, so the page cannot tell a missing file from a forbidden
// one. OPTIONS on notes.txt expects 405 where GET gets 404, which shows that the method is judged
// before the path.
TEST_F(AssetRequest, ServesImagesAndRefusesEverythingElse) {
  const struct {
    const char* label;
    // A std::string rather than a C string, because one path contains a NUL byte: its 12 bytes are
    // the 7 of page.md, the NUL and the 4 of .png, and a C string would stop after page.md.
    std::string method, path;
    int status;
    std::string type, body;
  } cases[] = {
      {"image", "GET", at("img.png"), 200, "image/png", pattern(1000)},
      {"upper-case extension", "GET", at("IMG.PNG"), 200, "image/png", "upper"},
      {"hidden file", "GET", at(".x.png"), 200, "image/png", "hidden"},
      {"spaces in folders", "GET", at("a b/c/img/x.png"), 200, "image/png", "nested"},
      {"link inside the root", "GET", at("inside.png"), 200, "image/png", pattern(1000)},
      {"link climbing but staying inside", "GET", at("nested/link.png"), 200, "image/png", pattern(1000)},
      {"empty file", "GET", at("empty.png"), 200, "image/png", ""},
      {"text file", "GET", at("notes.txt"), 404, kPlain, kNotFound},
      {"markdown file", "GET", at("page.md"), 404, kPlain, kNotFound},
      {"no extension", "GET", at("picture"), 404, kPlain, kNotFound},
      {"directory named like an image", "GET", at("shots.png"), 404, kPlain, kNotFound},
      {"missing file", "GET", at("missing.png"), 404, kPlain, kNotFound},
      {"link outside the root", "GET", at("outside.png"), 404, kPlain, kNotFound},
      {"absolute link", "GET", at("absolute.png"), 404, kPlain, kNotFound},
      {"dangling link", "GET", at("dangling.png"), 404, kPlain, kNotFound},
      {"climbing with ..", "GET", at("../x.png"), 404, kPlain, kNotFound},
      {"climbing with a backslash", "GET", at("..\\x.png"), 404, kPlain, kNotFound},
      {"climbing from a folder", "GET", at("a b/../../x.png"), 404, kPlain, kNotFound},
      {"absolute path", "GET", at((base_ / "x.png").string()), 404, kPlain, kNotFound},
      {"colon", "GET", at("a.png:b.png"), 404, kPlain, kNotFound},
      {"device name NUL", "GET", at("NUL/x.png"), 404, kPlain, kNotFound},
      {"device name COM1", "GET", at("COM1/x.png"), 404, kPlain, kNotFound},
      {"NUL byte hiding a markdown file", "GET", at(std::string("page.md\0.png", 12)), 404, kPlain, kNotFound},
      {"named pipe", "GET", at("pipe/x.png"), 404, kPlain, kNotFound},
      {"exactly 20 MiB", "HEAD", at("big.png"), 200, "image/png", ""},
      {"one byte over 20 MiB", "GET", at("bigger.png"), 404, kPlain, kNotFound},
      {"token of another document", "GET", "/ABCDEFGHIJKLMNOPQRSTUVWXYZ/img.png", 404, kPlain, kNotFound},
      {"no token", "GET", "/img.png", 404, kPlain, kNotFound},
      {"token without its slash", "GET", "/" + kToken + "img.png", 404, kPlain, kNotFound},
      {"token alone", "GET", at(""), 404, kPlain, kNotFound},
      {"HEAD", "HEAD", at("img.png"), 200, "image/png", ""},
      {"HEAD refused", "HEAD", at("notes.txt"), 404, kPlain, ""},
      {"POST", "POST", at("img.png"), 405, "", ""},
      {"OPTIONS", "OPTIONS", at("notes.txt"), 405, "", ""},
  };
  // Taken before the first request. Each response is destroyed at the end of its round, so by the
  // final count the descriptors it owned must be closed again, for refused requests too.
  const size_t descriptors = openDescriptors();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SchemeResponse response = serve(request(c.method, c.path));
    EXPECT_EQ(response.status, c.status);
    expectFixedHeaders(response);
    EXPECT_EQ(response.header("Content-Type"), c.type);
    EXPECT_EQ(bodyOf(response), c.body);
    if (c.status == 200) { EXPECT_EQ(response.header("Accept-Ranges"), "bytes"); }
  }
  EXPECT_EQ(openDescriptors(), descriptors) << "a request left a descriptor open";
}

TEST_F(AssetRequest, HeadDescribesTheBodyWithoutSendingIt) {
  SchemeResponse response = serve(request("HEAD", at("img.png")));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.header("Content-Length"), "1000");
  EXPECT_EQ(response.header("Last-Modified"), kLastModified);
  EXPECT_TRUE(response.body.empty());
}

// Looks at the parts directly instead of calling bodyOf, which would read the whole file into
// memory. One file slice from offset 0 over the full length, with no literal bytes, means the
// content was not loaded to build the response.
TEST_F(AssetRequest, LargeFileIsStreamedFromItsDescriptor) {
  SchemeResponse response = serve(request("GET", at("big.png")));
  ASSERT_EQ(response.status, 200);
  EXPECT_EQ(response.header("Content-Length"), std::to_string(kMaxAssetSize));
  ASSERT_EQ(response.body.size(), 1u);
  EXPECT_TRUE(response.body[0].file);
  EXPECT_TRUE(response.body[0].bytes.empty());
  EXPECT_EQ(response.body[0].offset, 0);
  EXPECT_EQ(response.body[0].length, kMaxAssetSize);
}

// Covers folder and token both empty, then each one empty alone. With an empty token the path
// //img.png has exactly the shape that at() builds, so merely comparing the token in the path with
// the current one would let it through.
TEST_F(AssetRequest, NothingIsServedWithoutADocument) {
  for (const auto& [folder, token, path] : {std::tuple<std::string, std::string, std::string>{"", "", "//img.png"},
                                            {root_.string(), "", "//img.png"},
                                            {"", kToken, at("img.png")}}) {
    SchemeResponse response = serveAssetRequest(request("GET", path), folder, token);
    EXPECT_EQ(response.status, 404) << folder << " " << token;
    expectFixedHeaders(response);
    EXPECT_EQ(bodyOf(response), kNotFound);
  }
}

// The file is 1000 bytes long, so its last position is 999. A suffix of 100 therefore starts at
// 900, and 990-5000 is cut to the ten bytes 990-999. A range that selects nothing gets 416,
// whereas an unknown unit or ranges adding up to more than the file, here 2000 bytes, are ignored
// and the whole image is sent with 200.
TEST_F(AssetRequest, RangesAndConditions) {
  const std::string image = pattern(1000);
  const struct {
    const char* label;
    std::string method;
    std::vector<std::pair<std::string, std::string>> headers;
    int status;
    // An empty contentRange means that the response must not name a range.
    std::string contentRange, body;
  } cases[] = {
      {"first hundred bytes", "GET", {{"Range", "bytes=0-99"}}, 206, "bytes 0-99/1000", image.substr(0, 100)},
      {"open-ended range", "GET", {{"Range", "bytes=900-"}}, 206, "bytes 900-999/1000", image.substr(900)},
      {"suffix range", "GET", {{"Range", "bytes=-100"}}, 206, "bytes 900-999/1000", image.substr(900)},
      {"range past the end is cut", "GET", {{"Range", "bytes=990-5000"}}, 206, "bytes 990-999/1000", image.substr(990)},
      {"range beyond the file", "GET", {{"Range", "bytes=1000-1100"}}, 416, "bytes */1000", kUnsatisfiable},
      {"empty suffix", "GET", {{"Range", "bytes=-0"}}, 416, "bytes */1000", kUnsatisfiable},
      {"backwards range", "GET", {{"Range", "bytes=50-10"}}, 416, "bytes */1000", kUnsatisfiable},
      {"unknown range unit", "GET", {{"Range", "items=0-9"}}, 200, "", image},
      {"overlapping ranges larger than the file", "GET", {{"Range", "bytes=0-999,0-999"}}, 200, "", image},
      {"If-Range with the file's date",
       "GET",
       {{"Range", "bytes=0-99"}, {"If-Range", kLastModified}},
       206,
       "bytes 0-99/1000",
       image.substr(0, 100)},
      {"If-Range with another date",
       "GET",
       {{"Range", "bytes=0-99"}, {"If-Range", "Wed, 01 May 2024 11:59:59 GMT"}},
       200,
       "",
       image},
      {"If-Range with an entity tag", "GET", {{"Range", "bytes=0-99"}, {"If-Range", "\"abc\""}}, 200, "", image},
      {"range on HEAD", "HEAD", {{"Range", "bytes=0-99"}}, 206, "bytes 0-99/1000", ""},
      {"not modified since", "GET", {{"If-Modified-Since", kLastModified}}, 304, "", ""},
      {"not modified, obsolete date form",
       "GET",
       {{"If-Modified-Since", "Wednesday, 01-May-24 12:00:00 GMT"}},
       304,
       "",
       ""},
      {"not modified, asctime form", "GET", {{"If-Modified-Since", "Wed May  1 12:00:00 2024"}}, 304, "", ""},
      {"modified since", "GET", {{"If-Modified-Since", "Wed, 01 May 2024 11:59:59 GMT"}}, 200, "", image},
      {"unreadable date ignored", "GET", {{"If-Modified-Since", "yesterday"}}, 200, "", image},
      {"If-None-Match overrides the date",
       "GET",
       {{"If-None-Match", "\"abc\""}, {"If-Modified-Since", kLastModified}},
       200,
       "",
       image},
      {"If-None-Match any", "GET", {{"If-None-Match", "*"}}, 304, "", ""},
      {"unmodified since", "GET", {{"If-Unmodified-Since", kLastModified}}, 200, "", image},
      {"modified after the given date", "GET", {{"If-Unmodified-Since", "Wed, 01 May 2024 11:59:59 GMT"}}, 412, "", ""},
      {"If-Match names a tag the file lacks", "GET", {{"If-Match", "\"abc\""}}, 412, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SchemeResponse response = serve(request(c.method, at("img.png"), c.headers));
    EXPECT_EQ(response.status, c.status);
    expectFixedHeaders(response);
    EXPECT_EQ(response.header("Content-Range"), c.contentRange);
    EXPECT_EQ(bodyOf(response), c.body);
    // Expected with each status in the table, the 304, 412 and 416 answers included.
    EXPECT_EQ(response.header("Last-Modified"), kLastModified);
    switch (c.status) {
      case 200:
      case 206:
        EXPECT_EQ(response.header("Content-Type"), "image/png");
        // A HEAD answer has no body to measure, so its length is written out: the one HEAD case
        // asks for bytes 0-99, which makes 100. Another HEAD case with a different range would
        // need its own number here.
        EXPECT_EQ(response.header("Content-Length"), std::to_string(c.method == "HEAD" ? 100 : c.body.size()));
        break;
      case 304:
      case 412:
        EXPECT_EQ(response.header("Content-Type"), "");
        EXPECT_EQ(response.header("Content-Length"), "");
        break;
      case 416: EXPECT_EQ(response.header("Content-Type"), kPlain); break;
    }
  }
}

// No range fits into zero bytes, but the answer is the empty file with 200 and not the 416 that a
// range beyond the end of img.png gets.
TEST_F(AssetRequest, RangeOfAnEmptyFileSendsItWhole) {
  SchemeResponse response = serve(request("GET", at("empty.png"), {{"Range", "bytes=0-99"}}));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.header("Content-Length"), "0");
}

TEST_F(AssetRequest, SeveralRangesComeAsMultipart) {
  const std::string image = pattern(1000);
  // Mixes the forms on purpose: a space after the first comma, none after the second, and a
  // suffix, which becomes 995-999.
  SchemeResponse response = serve(request("GET", at("img.png"), {{"Range", "bytes=0-9, 500-549,-5"}}));
  ASSERT_EQ(response.status, 206);
  const std::string type = response.header("Content-Type");
  const std::string prefix = "multipart/byteranges; boundary=";
  ASSERT_TRUE(type.starts_with(prefix)) << type;
  const std::string boundary = type.substr(prefix.size());
  ASSERT_FALSE(boundary.empty());
  const std::string body = bodyOf(response);
  // The length covers the delimiters and part headers as well, not just the 10 + 50 + 5 image
  // bytes.
  EXPECT_EQ(response.header("Content-Length"), std::to_string(body.size()));

  // Each part: delimiter line, its headers, an empty line, its bytes.
  const struct {
    std::string range, bytes;
  } expected[] = {
      {"bytes 0-9/1000", image.substr(0, 10)},
      {"bytes 500-549/1000", image.substr(500, 50)},
      {"bytes 995-999/1000", image.substr(995)},
  };
  const std::string delimiter = "--" + boundary;
  size_t offset = 0;
  for (const auto& part : expected) {
    // Compares at exactly this offset instead of searching, so stray bytes between parts fail the
    // test. The 2 stands for the line end after the delimiter.
    ASSERT_EQ(body.compare(offset, delimiter.size() + 2, delimiter + "\r\n"), 0) << offset;
    offset += delimiter.size() + 2;
    size_t headersEnd = body.find("\r\n\r\n", offset);
    ASSERT_NE(headersEnd, std::string::npos);
    const std::string headers = body.substr(offset, headersEnd - offset);
    EXPECT_EQ(headers, "Content-Range: " + part.range + "\r\nContent-Type: image/png");
    offset = headersEnd + 4;
    EXPECT_EQ(body.substr(offset, part.bytes.size()), part.bytes) << part.range;
    offset += part.bytes.size();
    // This line end follows the image bytes and is not counted in the range; skipping it leaves
    // offset at the next delimiter.
    ASSERT_EQ(body.compare(offset, 2, "\r\n"), 0);
    offset += 2;
  }
  // Taking the rest of the body also proves that nothing follows the closing delimiter.
  EXPECT_EQ(body.substr(offset), delimiter + "--\r\n");

  // Each response draws its own boundary.
  SchemeResponse again = serve(request("GET", at("img.png"), {{"Range", "bytes=0-9,20-29"}}));
  // The boundary is the only part of the type that can differ, as the ranges do not appear in it.
  EXPECT_NE(again.header("Content-Type"), type);
}

// The asset base of a document, resolved the way the page resolves an
// image reference against it, reaches the image beside the document.
TEST_F(AssetRequest, AssetBaseLeadsToTheDocumentsImages) {
  // The folder names hold a space and characters outside ASCII, so the base has to survive
  // escaping and decoding.
  write(root_ / "a b/图片/img/x.png", "beside");
  const std::string base = assetBase(root_.string(), (root_ / "a b/图片/page.md").string(), kToken);
  const std::string origin(kAssetOrigin);
  ASSERT_TRUE(base.starts_with(origin)) << base;
  // The reference is appended directly, which works only if the base ends in a slash.
  std::string encoded = base.substr(origin.size()) + "img/x.png";
  std::string decoded;
  for (size_t i = 0; i < encoded.size(); ++i) {
    // Each escape yields one byte: %20 becomes 32, a space, and a character of three UTF-8 bytes
    // is put together from three escapes. The length check keeps a percent sign without two
    // characters after it as it stands.
    if (encoded[i] == '%' && i + 2 < encoded.size()) {
      decoded += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      decoded += encoded[i];
    }
  }
  SchemeResponse response = serve(request("GET", decoded));
  EXPECT_EQ(response.status, 200) << decoded;
  EXPECT_EQ(bodyOf(response), "beside");
}

// The lookup ignores case but wants the dot and an exact match, so "png" and ".png " with a
// trailing space find nothing. An unlisted extension gives an empty type, not a default.
TEST(AssetContentTypes, TableOnly) {
  const struct {
    std::string extension, type;
  } cases[] = {
      {".png", "image/png"},
      {".PNG", "image/png"},
      {".jpg", "image/jpeg"},
      {".JPEG", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".svg", "image/svg+xml"},
      {".avif", "image/avif"},
      {".ico", "image/x-icon"},
      {".txt", ""},
      {".md", ""},
      {".html", ""},
      {"", ""},
      {"png", ""},
      {".png ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(contentTypeFor(c.extension), c.type) << c.extension;
}

// Two-digit years fall into different centuries: 94 is read as 1994 and 37 as 2037. Spaces around
// a date are accepted, but other text after it, a zone other than GMT, a one-digit day in the
// fixed form and days the month lacks are not; 29 February passes for 2000 and fails for 1999.
TEST(AssetHttpDate, ReadsTheThreeFormsAndWritesTheFixedOne) {
  constexpr time_t kDate = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
  EXPECT_EQ(formatHttpDate(kDate), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(formatHttpDate(0), "Thu, 01 Jan 1970 00:00:00 GMT");
  EXPECT_EQ(formatHttpDate(951782400), "Tue, 29 Feb 2000 00:00:00 GMT");
  const struct {
    std::string text;
    std::optional<time_t> time;
  } cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", kDate},
      {"  Sun, 06 Nov 1994 08:49:37 GMT ", kDate},
      {"Sunday, 06-Nov-94 08:49:37 GMT", kDate},
      {"Sun Nov  6 08:49:37 1994", kDate},
      {"Tue, 29 Feb 2000 00:00:00 GMT", 951782400},
      {"Thursday, 01-Jan-37 00:00:00 GMT", 2114380800},
      {"", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 GMT junk", std::nullopt},
      {"Sun, 31 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Mon, 29 Feb 1999 00:00:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
      {"Sun, 6 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49 GMT", std::nullopt},
      {"Xyz, 06 Nov 1994 08:49:37 GMT", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseHttpDate(c.text), c.time) << c.text;
}

}  // namespace
}  // namespace ombrel
