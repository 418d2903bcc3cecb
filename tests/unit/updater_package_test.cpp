// Full update packages: the signature over the SHA-256 digest, and the
// extraction of the gzip-compressed tar with its checks of names, link
// targets and entry kinds; a refused archive writes nothing outside the
// work folder.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>

#include "support/scratch.h"
#include "updater/extract.h"
#include "updater/package_path.h"
#include "updater/quote.h"
#include "updater/signature.h"

namespace ombrel::updater {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::Scratch;

// Packs small tar.gz archives with libarchive, extracts them and checks contents, permissions and
// refusals; keys and signatures come from libsodium. An entry's defaults describe an ordinary 0644
// file, so a test names only what is special about it. writeTarGz stores entries in the given
// order and with their names as given, which the tests need for repeated names and for paths that
// climb out. Refusals are checked twice: by the error text and by listing the scratch folder for
// stray files.
struct TarEntry {
  std::string name;
  unsigned type = AE_IFREG;
  unsigned mode = 0644;
  std::string data;
  std::string link;      // symbolic link target
  std::string hardlink;  // hard link target
};

// Returns void because ASSERT_EQ needs that. A failed assertion leaves only this function: the
// calling test is marked failed but runs on.
void writeTarGz(const std::string& path, const std::vector<TarEntry>& entries) {
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
  for (const TarEntry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_filetype(entry, e.type);
    archive_entry_set_perm(entry, e.mode);
    if (!e.link.empty()) archive_entry_set_symlink(entry, e.link.c_str());
    if (!e.hardlink.empty()) archive_entry_set_hardlink(entry, e.hardlink.c_str());
    if (e.type == AE_IFCHR) archive_entry_set_rdev(entry, makedev(1, 3));
    // A tar header precedes its data and holds the size, so the size must be set before the header
    // is written. It is 0 for folders, links and devices here.
    archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
    ASSERT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << archive_error_string(a);
    if (!e.data.empty()) archive_write_data(a, e.data.data(), e.data.size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
}

// lstat looks at a link itself and not at its target. The mask keeps the setuid, setgid and sticky
// bits as well, so a leftover 04000 would make a comparison with 0755 fail.
unsigned permissions(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Every entry below `folder`, for proving that nothing else was written.
std::vector<std::string> listing(const std::string& folder) {
  std::vector<std::string> names;
  // The iterator lists a link to a folder but does not descend into it, so nothing is counted
  // twice through a link.
  for (const auto& e : fs::recursive_directory_iterator(folder)) names.push_back(e.path().lexically_relative(folder));
  std::sort(names.begin(), names.end());
  return names;
}

TEST(UpdaterPackage, VerifiesTheSignatureOverTheDigest) {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  unsigned char otherPk[crypto_sign_PUBLICKEYBYTES], otherSk[crypto_sign_SECRETKEYBYTES];
  // sodium_init returns 1 when the library was already initialised, which is fine too; only a
  // negative value is a failure.
  ASSERT_EQ(sodium_init() >= 0, true);
  crypto_sign_keypair(pk, sk);
  crypto_sign_keypair(otherPk, otherSk);
  auto base64 = [](const unsigned char* bytes, size_t size) {
    // The length includes the terminating NUL that the encoder writes, which pop_back removes: 32
    // bytes need 45 characters here and end up as 44.
    std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();
    return out;
  };
  const std::string package = "the package's bytes";
  Sha256 hash;
  hash.update(package);
  Digest digest = hash.finish();
  // Signs whatever bytes it is given, so the same helper makes the valid signature over the digest
  // and the wrong one over the package itself.
  auto sign = [&](const unsigned char* key, const void* message, size_t size) {
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, static_cast<const unsigned char*>(message), size, key);
    return base64(signature, sizeof signature);
  };

  // Spaces and a newline around the key are accepted, as they easily come along when a key is read
  // from a file.
  auto key = decodePublicKey("  " + base64(pk, sizeof pk) + "\n");
  ASSERT_TRUE(key) << key.error().text();
  EXPECT_TRUE(verifySignature(*key, digest, sign(sk, digest.data(), digest.size())));

  const std::string refused = "the update is not signed with the app's key";
  // All these must give the same message. Dropping four characters from a signature's 88 removes
  // three bytes, so that case is still proper base64 but decodes to 61 bytes instead of 64.
  const std::string wrong[] = {
      sign(otherSk, digest.data(), digest.size()),  // another key
      sign(sk, package.data(), package.size()),     // the bytes instead of their digest
      "",
      "not base64!",
      sign(sk, digest.data(), digest.size()).substr(4),
      base64(pk, sizeof pk),  // decodes, but to 32 bytes
  };
  for (const std::string& signature : wrong) {
    auto verified = verifySignature(*key, digest, signature);
    ASSERT_FALSE(verified) << signature;
    EXPECT_EQ(verified.error().text(), refused);
  }

  // A key must decode to exactly 32 bytes: "AAAA" gives 3, the next 31 and the secret key 64. The
  // cut to 43 characters loses the closing "=", and the extra "x" makes 45 characters, which is no
  // whole number of groups of four.
  for (std::string bad : {std::string(""), std::string("AAAA"), base64(pk, 31), base64(sk, sizeof sk),
                          base64(pk, sizeof pk).substr(0, 43), "x" + base64(pk, sizeof pk)}) {
    auto decoded = decodePublicKey(bad);
    ASSERT_FALSE(decoded) << bad;
    EXPECT_EQ(decoded.error().text(), "invalid update public key");
  }
}

TEST(UpdaterPackage, PathRules) {
  // The second value is the normalised path, or nullptr where the name must be refused. ".." may
  // cancel an earlier part, as in "a/../b", but may not climb above the top, and a name that comes
  // down to nothing, like "./", is refused as well.
  const std::pair<const char*, const char*> names[] = {
      {"bin/ombrel", "bin/ombrel"},
      {"./a//b/", "a/b"},
      {"a/../b", "b"},
      {"a/./b/..", "a"},
      {"../evil", nullptr},
      {"/abs", nullptr},
      {".", nullptr},
      {"./", nullptr},
      {"", nullptr},
      {"a/../..", nullptr},
      {"..", nullptr},
  };
  for (const auto& [name, want] : names) {
    auto path = packagePath(name);
    if (want) {
      // value_or puts a readable word into the failure message when a good name was refused.
      EXPECT_EQ(path.value_or("<refused>"), want) << name;
    } else {
      EXPECT_FALSE(path) << name;
    }
  }
  // The first argument is the link's own path, and the target counts from the folder it lies in.
  // From "lib/up", ".." is the top folder, which is still inside; from "lib/out", "../.." is one
  // level above it.
  EXPECT_TRUE(linkStaysInside("lib/current", "v1"));
  EXPECT_TRUE(linkStaysInside("lib/up", ".."));
  EXPECT_TRUE(linkStaysInside("top", "."));
  EXPECT_FALSE(linkStaysInside("lib/out", "../.."));
  EXPECT_FALSE(linkStaysInside("a/b", "../../x"));
  EXPECT_FALSE(linkStaysInside("top", "/etc/passwd"));
  EXPECT_FALSE(linkStaysInside("top", ""));
  // Control characters and the byte 0xff, which cannot occur in UTF-8, come out as escapes, while
  // a valid multi-byte character is kept.
  EXPECT_EQ(quote("a\"b\\c\n\x01\xff 澄"), "\"a\\\"b\\\\c\\n\\x01\\xff 澄\"");
}

TEST(UpdaterPackage, ExtractsFilesFoldersAndLinks) {
  Scratch work;
  std::string archivePath = work / "update.tar.gz";
  // "bin/ombrel" occurs twice and the later entry must win. "share" and "lib" have no entries of
  // their own, so the extraction has to create such parent folders itself.
  writeTarGz(archivePath, {
                              {.name = "bin", .type = AE_IFDIR, .mode = 0700},
                              {.name = "bin/ombrel", .mode = 0755, .data = "#!/bin/sh\necho new\n"},
                              {.name = "./share//doc/README", .mode = 0444, .data = "read me"},
                              {.name = "lib/v1/core.so", .mode = 0600, .data = std::string(200000, 'x')},
                              {.name = "lib/current", .type = AE_IFLNK, .mode = 0777, .link = "v1"},
                              {.name = "setuid", .mode = 04755, .data = "s"},
                              {.name = "bin/ombrel", .mode = 0755, .data = "replaced"},
                          });
  auto extracted = extractPackage(archivePath, work / "app");
  ASSERT_TRUE(extracted) << extracted.error().text();

  EXPECT_EQ(readFile(work / "app/bin/ombrel"), "replaced");
  EXPECT_EQ(permissions(work / "app/bin/ombrel"), 0755u);
  // Folders made by the package get 0755; files keep their bits plus owner-write.
  EXPECT_EQ(permissions(work / "app/bin"), 0755u);
  EXPECT_EQ(readFile(work / "app/share/doc/README"), "read me");
  // 0444 plus owner-write, 0200, makes 0644.
  EXPECT_EQ(permissions(work / "app/share/doc/README"), 0644u);
  EXPECT_EQ(permissions(work / "app/lib/v1/core.so"), 0600u);
  EXPECT_EQ(readFile(work / "app/lib/v1/core.so").size(), 200000u);
  EXPECT_EQ(fs::read_symlink(work / "app/lib/current"), "v1");
  // The setuid bit of 04755 must not survive the extraction.
  EXPECT_EQ(permissions(work / "app/setuid"), 0755u);
}

TEST(UpdaterPackage, RefusesHostileEntries) {
  struct Case {
    std::vector<TarEntry> entries;
    std::string error;
  };
  // The message quotes the name as it stands in the archive, not in a normalised form. In the
  // third case a good entry comes first, and the archive is still refused as a whole.
  const Case cases[] = {
      {{{.name = "../evil", .data = "x"}}, "invalid path in update archive: \"../evil\""},
      {{{.name = "/abs", .data = "x"}}, "invalid path in update archive: \"/abs\""},
      {{{.name = "ok", .data = "x"}, {.name = "a/../../evil", .data = "x"}},
       "invalid path in update archive: \"a/../../evil\""},
      {{{.name = "./", .type = AE_IFDIR}}, "invalid path in update archive: \"./\""},
      {{{.name = "a/b", .type = AE_IFLNK, .link = "../../x"}}, "update archive link \"a/b\" points outside the app"},
      {{{.name = "etc", .type = AE_IFLNK, .link = "/etc"}}, "update archive link \"etc\" points outside the app"},
      {{{.name = "dev/null", .type = AE_IFCHR}}, "unsupported entry in update archive: \"dev/null\""},
      {{{.name = "pipe", .type = AE_IFIFO}}, "unsupported entry in update archive: \"pipe\""},
      {{{.name = "real", .data = "x"}, {.name = "hard", .hardlink = "real"}},
       "unsupported entry in update archive: \"hard\""},
  };
  for (const Case& c : cases) {
    Scratch work;
    std::string archivePath = work / "update.tar.gz";
    writeTarGz(archivePath, c.entries);
    auto extracted = extractPackage(archivePath, work / "app");
    ASSERT_FALSE(extracted) << c.error;
    EXPECT_EQ(extracted.error().text(), c.error);
    // Entries before the refused one may already lie under "app". From there "../evil" would land
    // next to the archive, where this listing would show it.
    for (const std::string& name : listing(work.path()))
      EXPECT_TRUE(name == "update.tar.gz" || name == "app" || name.starts_with("app/")) << name;
    // An absolute name would be written outside the scratch folder, where the listing cannot see
    // it.
    EXPECT_FALSE(fs::exists("/abs"));
  }
}

// In the first archive "d/l" leads to "app" itself, so "d/l/escape" would become "app/escape", and
// its target "../.." would then point above the work folder, although by its text it stays inside.
// In the third, writing "alias" would overwrite "target".
TEST(UpdaterPackage, NeverWritesThroughALink) {
  // Each link stays inside by its text, but a later entry that goes through
  // one would land elsewhere: such an entry is refused.
  const std::vector<std::vector<TarEntry>> attacks = {
      {{.name = "d/l", .type = AE_IFLNK, .link = ".."}, {.name = "d/l/escape", .type = AE_IFLNK, .link = "../.."}},
      {{.name = "up", .type = AE_IFLNK, .link = "."}, {.name = "up/file", .data = "x"}},
      {{.name = "target", .data = "keep"},
       {.name = "alias", .type = AE_IFLNK, .link = "target"},
       {.name = "alias", .data = "overwrite"}},
  };
  for (const auto& entries : attacks) {
    // The work folder lies one level down, so that something written just outside it is still
    // within reach of the listing.
    Scratch outer;
    std::string work = outer.mkdir("work");
    writeTarGz(work + "/update.tar.gz", entries);
    auto extracted = extractPackage(work + "/update.tar.gz", work + "/app");
    ASSERT_FALSE(extracted) << entries.back().name;
    EXPECT_TRUE(extracted.error().text().starts_with("writing \"" + entries.back().name + "\" of the update: "))
        << extracted.error().text();
    // The outer listing holds everything in "work" plus "work" itself, hence one more; a larger
    // difference means a stray file.
    EXPECT_EQ(listing(outer.path()).size(), listing(work).size() + 1);
    if (fs::exists(work + "/app/target")) { EXPECT_EQ(readFile(work + "/app/target"), "keep"); }
  }
}

TEST(UpdaterPackage, DamagedArchivesFail) {
  Scratch work;
  std::string good = work / "good.tar.gz";
  writeTarGz(good, {{.name = "big", .data = std::string(100000, 'y')}});
  std::string bytes = readFile(good);
  // Begins as a proper gzip stream and breaks off midway, while the other file is wrong from its
  // first byte.
  std::string truncated = work.write("truncated.tar.gz", bytes.substr(0, bytes.size() / 2));
  std::string garbage = work.write("garbage.tar.gz", "this is not gzip at all");
  for (const std::string& path : {truncated, garbage}) {
    // Gives the second archive a fresh start, without the folder the first may have left.
    fs::remove_all(work / "app");
    auto extracted = extractPackage(path, work / "app");
    ASSERT_FALSE(extracted) << path;
    EXPECT_TRUE(extracted.error().text().starts_with("damaged update archive: ")) << extracted.error().text();
  }
}

}  // namespace
}  // namespace ombrel::updater
