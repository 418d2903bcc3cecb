// Delta packages: binary patches round trip through the release tool's
// writer and the updater's reader; a delta between two installations
// rebuilds the new one exactly; damaged and hostile deltas fail with their
// errors and read nothing outside the installation.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>

#include "bsdiff.h"
#include "common/fd.h"
#include "deflate.h"
#include "delta_writer.h"
#include "support/scratch.h"
#include "updater/bspatch.h"
#include "updater/delta_apply.h"
#include "updater/delta_index.h"
#include "updater/sha256.h"
#include "updater/varint.h"

namespace ombrel::updater {
namespace {

namespace fs = std::filesystem;
using release::deflateRaw;
using release::makePatch;
using testing::readFile;
using testing::Scratch;
using Json = nlohmann::json;

// About six bytes in seven fall between 0 and 15 and the rest take any value, so the data is
// neither uniform noise nor trivially repetitive. The generator is fixed by the standard, and the
// same seed gives the same bytes on every run.
std::string randomBytes(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(rng() % 7 == 0 ? rng() : rng() % 16);
  return out;
}

// Gives the digest as hex text, the form the "sha256" field of an index entry holds.
std::string sha(std::string_view bytes) {
  Sha256 hash;
  hash.update(bytes);
  return hex(hash.finish());
}

// Applies `patch` (stored alone in a file) to `old`.
Result<std::string> patched(const Scratch& scratch, std::string_view old, const std::string& patch, uint64_t size) {
  // Every call writes the same scratch file, so the previous patch is replaced. The patch starts
  // at offset 0 here and fills the whole file.
  std::string path = scratch.write("patch", patch);
  UniqueFd fd(::open(path.c_str(), O_RDONLY));
  std::string out;
  // The output may arrive in several pieces, so the callback appends them. If the patch fails, the
  // error is returned and the pieces gathered so far are dropped.
  TRY(applyPatch(fd.get(), 0, patch.size(), old, size, [&](const unsigned char* data, size_t n) -> Status {
    out.append(reinterpret_cast<const char*>(data), n);
    return {};
  }));
  return out;
}

// The edited copy mixes the kinds of change a patch must follow: a replacement that shortens the
// text by 11 bytes, a removed block, single bytes flipped every 97 positions and new data at the
// end. The cases also cover an empty side, two empty sides, equal files and the reverse direction.
TEST(UpdaterDelta, PatchesRoundTrip) {
  Scratch scratch;
  std::string base = randomBytes(300000, 1);
  std::string edited = base;
  edited.replace(1000, 50, "inserted text that was not there before");
  edited.erase(200000, 3000);
  for (size_t i = 50000; i < 60000; i += 97) edited[i] ^= 0x5a;
  edited += randomBytes(5000, 2);
  const std::pair<std::string, std::string> cases[] = {
      {base, edited}, {"", "all new"}, {"all old", ""}, {"", ""}, {base, base}, {edited, base},
  };
  for (const auto& [from, to] : cases) {
    auto patch = makePatch(from, to);
    ASSERT_TRUE(patch);
    auto out = patched(scratch, from, *patch, to.size());
    ASSERT_TRUE(out) << out.error().text();
    // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not hundreds of
    // kilobytes of binary data.
    EXPECT_TRUE(*out == to) << from.size() << " -> " << to.size();
  }
  // A similar file gives a patch far smaller than the file.
  EXPECT_LT(makePatch(base, edited)->size(), edited.size() / 10);
}

TEST(UpdaterDelta, DamagedPatchesFail) {
  Scratch scratch;
  std::string old = "0123456789";
  // Builds a patch by hand: the number of triples and the compressed sizes of the control and
  // difference blocks as varints, then the three compressed blocks. The extra block has no stored
  // size, so it is taken to reach the end of the patch.
  auto patchOf = [](uint64_t triples, const std::string& control, const std::string& diff, const std::string& extra) {
    std::string c = deflateRaw(control), d = deflateRaw(diff), e = deflateRaw(extra);
    std::string out;
    appendUvarint(out, triples);
    appendUvarint(out, c.size());
    appendUvarint(out, d.size());
    return out + c + d + e;
  };
  // One control triple says how many old bytes to combine with the difference block, how many
  // bytes to take from the extra block, and how far to move the old position afterwards. The move
  // is signed, hence the other varint writer.
  auto control = [](uint64_t add, uint64_t copy, int64_t seek) {
    std::string out;
    appendUvarint(out, add);
    appendUvarint(out, copy);
    appendVarint(out, seek);
    return out;
  };
  // The triple adds 1 to each of the old bytes "012", giving "123", and then copies "xy" from the
  // extra block. That makes five bytes, the size passed below.
  std::string good = patchOf(1, control(3, 2, 0), std::string(3, '\1'), "xy");
  auto ok = patched(scratch, old, good, 5);
  ASSERT_TRUE(ok) << ok.error().text();
  EXPECT_EQ(*ok, "123xy");

  // Most cases change one part of the valid patch. The first two keep the patch intact and give a
  // wrong output size, and the empty patch is refused even though no output is expected.
  const std::pair<std::string, uint64_t> damaged[] = {
      {good, 4},                                                       // output would exceed the size
      {good, 6},                                                       // output ends short
      {patchOf(1, std::string(11, '\xff'), "", ""), 0},                // a varint longer than ten bytes
      {patchOf(2, control(3, 2, 0), std::string(3, '\1'), "xy"), 5},   // fewer triples than promised
      {patchOf(1, control(3, 2, 0), std::string(2, '\1'), "xy"), 5},   // difference block too short
      {patchOf(1, control(3, 2, 0), std::string(3, '\1'), "xyz"), 5},  // extra block holds more
      {patchOf(1, control(0, 0, int64_t{1} << 41), "", ""), 0},        // old position runs away
      {good.substr(0, good.size() - 1), 5},                            // cut short
      {good + "junk", 5},                                              // bytes after the extra block
      {"", 0},
      {std::string(40, '\x80'), 0},  // no header end within 30 bytes
  };
  for (const auto& [patch, size] : damaged) {
    auto out = patched(scratch, old, patch, size);
    EXPECT_FALSE(out) << "patch of " << patch.size() << " bytes, size " << size;
    // The error is read only if there is one. An accepted patch has already failed the line above,
    // and the loop goes on to the remaining cases.
    if (!out) { EXPECT_TRUE(out.error().text().starts_with("damaged patch: ")) << out.error().text(); }
  }
}

// Holds an old and a new installation side by side in one scratch folder. The folder has to be
// declared first, because the two paths after it are created inside it.
struct Installations {
  Scratch scratch;
  std::string old = scratch.mkdir("old");
  std::string updated = scratch.mkdir("new");

  void file(const std::string& root, const std::string& path, const std::string& bytes, unsigned mode = 0644) {
    // Scratch takes a path relative to its own folder while the root is a full path, so the root
    // is made relative first. The old root and "lib/same.so" become "old/lib/same.so".
    scratch.write(fs::path(root).lexically_relative(scratch.path()).string() + "/" + path, bytes);
    // Set explicitly after writing, so the mode does not depend on the umask of the test run.
    fs::permissions(root + "/" + path, static_cast<fs::perms>(mode));
  }
};

// The two trees differ so that each kind of entry occurs: a changed binary, an unchanged file, a
// moved one, a new one, an empty folder and a link. The delta is written, its index checked, and
// then it is applied to a fresh folder.
TEST(UpdaterDelta, RebuildsTheNewInstallation) {
  Installations in;
  std::string binary = randomBytes(400000, 3);
  in.file(in.old, "ombrel", binary, 0755);
  in.file(in.old, "lib/same.so", "unchanged library");
  in.file(in.old, "share/old-name.txt", "moved content");
  in.file(in.old, "gone.txt", "removed in the new version");

  std::string newBinary = binary;
  // Ten bytes become sixteen, which shifts everything after them by six. The patch must follow the
  // shift to stay small.
  newBinary.replace(123456, 10, "0123456789abcdef");
  in.file(in.updated, "ombrel", newBinary, 0755);
  in.file(in.updated, "lib/same.so", "unchanged library");
  in.file(in.updated, "share/new-name.txt", "moved content");
  // The mode differs from the helper's default of 0644, so the later check shows that it travelled
  // through the delta.
  in.file(in.updated, "share/fresh.txt", "a new file", 0600);
  fs::create_directory(in.updated + "/empty");
  fs::create_symlink("lib/same.so", in.updated + "/current.so");

  std::string deltaPath = in.scratch / "update.delta";
  auto written = release::writeDelta({in.old, in.updated, "1.0.0", "1.0.1", deltaPath});
  ASSERT_TRUE(written) << written.error().text();
  // The binary travels as a patch, far smaller than the file.
  EXPECT_LT(fs::file_size(deltaPath), 20000u);

  UniqueFd fd(::open(deltaPath.c_str(), O_RDONLY));
  auto index = readDeltaIndex(fd.get(), fs::file_size(deltaPath));
  ASSERT_TRUE(index) << index.error().text();
  std::map<std::string, DeltaEntry::Kind> kinds;
  for (const DeltaEntry& e : index->entries) kinds[e.path] = e.kind;
  EXPECT_EQ(kinds["ombrel"], DeltaEntry::Kind::Patched);
  EXPECT_EQ(kinds["lib/same.so"], DeltaEntry::Kind::Copied);
  // The moved file counts as a copy: its content exists in the old installation under another
  // name, so it needs no data of its own.
  EXPECT_EQ(kinds["share/new-name.txt"], DeltaEntry::Kind::Copied);
  EXPECT_EQ(kinds["share/fresh.txt"], DeltaEntry::Kind::New);
  EXPECT_EQ(kinds["empty"], DeltaEntry::Kind::Directory);
  EXPECT_EQ(kinds["current.so"], DeltaEntry::Kind::Link);

  std::string app = in.scratch / "app";
  auto applied = applyDelta({deltaPath, in.old, app, "1.0.0", "1.0.1"});
  ASSERT_TRUE(applied) << applied.error().text();
  EXPECT_TRUE(readFile(app + "/ombrel") == newBinary);
  // The mask leaves only the permission bits for the comparison.
  EXPECT_EQ(fs::status(app + "/ombrel").permissions() & fs::perms::all, static_cast<fs::perms>(0755));
  EXPECT_EQ(readFile(app + "/lib/same.so"), "unchanged library");
  EXPECT_EQ(readFile(app + "/share/new-name.txt"), "moved content");
  EXPECT_EQ(readFile(app + "/share/fresh.txt"), "a new file");
  EXPECT_EQ(fs::status(app + "/share/fresh.txt").permissions() & fs::perms::all, static_cast<fs::perms>(0600));
  EXPECT_TRUE(fs::is_directory(app + "/empty"));
  EXPECT_EQ(fs::read_symlink(app + "/current.so"), "lib/same.so");
  // The result holds only what the index lists. Files that exist only in the old installation,
  // under a removed or a former name, do not carry over.
  EXPECT_FALSE(fs::exists(app + "/gone.txt"));
  EXPECT_FALSE(fs::exists(app + "/share/old-name.txt"));
}

// A delta written by hand: the index and the data sections as given.
std::string handmade(const Json& index, const std::vector<std::string>& sections,
                     std::string_view signature = kDeltaSignature) {
  // The layout is the signature, the compressed index's length as a varint, the compressed index,
  // and then the sections back to back. Nothing here checks that the sections match the entries'
  // "data" lengths, which lets the cases make them disagree.
  std::string compressed = deflateRaw(index.dump());
  std::string out(signature);
  appendUvarint(out, compressed.size());
  out += compressed;
  for (const std::string& s : sections) out += s;
  return out;
}

// The error is compared as a whole, not as a fragment, so changing a message in the updater means
// changing it here too.
struct Hostile {
  const char* name;
  std::string delta;
  std::string error;
};

TEST(UpdaterDelta, RefusesDamagedAndHostileDeltas) {
  Installations in;
  in.file(in.old, "tool", "old tool");
  fs::create_directory(in.old + "/folder");
  // A link inside the old installation whose target lies outside it. The last check of this test
  // uses it as a base.
  fs::create_symlink("/etc/hostname", in.old + "/escape");

  const std::string content = "the new tool";
  const std::string data = deflateRaw(content);
  auto index = [&](Json entries, std::string from = "1.0.0", std::string version = "1.0.1") {
    return Json{{"from", from}, {"version", version}, {"entries", std::move(entries)}};
  };
  // Starts from a valid entry for a new file and lets a case override or add fields, so that
  // little else differs. With "data" set to 0 it has no content source, and adding "from" as well
  // turns it into a copy of that base.
  auto newFile = [&](Json extra = Json::object()) {
    Json e = {
        {"path", "tool"}, {"mode", 0755}, {"size", content.size()}, {"sha256", sha(content)}, {"data", data.size()}};
    e.update(extra);
    return e;
  };
  const std::string damaged = "damaged delta update";

  // The padding is all spaces and compresses to very little, so the stored length looks harmless.
  // Only the size after inflating is over the limit, and that is what this case exercises.
  std::string bigIndex = deflateRaw(R"({"from":"1.0.0","pad":")" + std::string(kMaxDeltaIndex, ' ') + "\"}");
  std::string overIndex(kDeltaSignature);
  appendUvarint(overIndex, bigIndex.size());
  overIndex += bigIndex;

  const Hostile cases[] = {
      {"empty file", "", "not a delta update"},
      {"other signature", handmade(index(Json::array()), {}, "zzzz delta 1\n"), "not a delta update"},
      {"other format version", handmade(index(Json::array()), {}, "ombr delta 2\n"), "not a delta update"},
      {"from differs", handmade(index(Json::array({newFile()}), "0.9.0"), {data}),
       "the delta updates 0.9.0 to 1.0.1, not 1.0.0 to 1.0.1"},
      {"version differs", handmade(index(Json::array({newFile()}), "1.0.0", "1.0.2"), {data}),
       "the delta updates 1.0.0 to 1.0.2, not 1.0.0 to 1.0.1"},
      {"damaged length varint", std::string(kDeltaSignature) + std::string(11, '\xff'), damaged},
      {"index length past the end", std::string(kDeltaSignature) + "\x7f" + "abc", damaged},
      {"index of length 0", std::string(kDeltaSignature) + std::string(1, '\0'), damaged},
      {"index over 16 MiB", overIndex, damaged},
      {"index not JSON", [] {
         // The length and the compression are correct, so only reading the JSON can fail.
         std::string c = deflateRaw("not json"), out(kDeltaSignature);
         appendUvarint(out, c.size());
         return out + c;
       }(), damaged},
      {"trailing byte", handmade(index(Json::array({newFile()})), {data, "x"}), damaged},
      {"data missing", handmade(index(Json::array({newFile()})), {}), damaged},
      {"file with neither base nor data", handmade(index(Json::array({newFile({{"data", 0}})})), {}), damaged},
      {"folder with a base", handmade(index(Json::array({{{"path", "d"}, {"dir", true}, {"from", "tool"}}})), {}), damaged},
      {"link with data", handmade(index(Json::array({{{"path", "l"}, {"link", "tool"}, {"data", 1}}})), {"x"}), damaged},
      {"link leaving the app", handmade(index(Json::array({{{"path", "sub/l"}, {"link", "../../x"}}})), {}),
       "delta update link \"sub/l\" points outside the app"},
      {"duplicate path", handmade(index(Json::array({newFile(), newFile()})), {data, data}), damaged},
      {"path leaving the app", handmade(index(Json::array({newFile({{"path", "../tool"}})})), {data}), damaged},
      {"path of the app itself", handmade(index(Json::array({newFile({{"path", "./"}})})), {data}), damaged},
      {"upper-case digest", handmade(index(Json::array({newFile({{"sha256", [&] {
                                                                  // The digest has the right value and only its
                                                                  // letters change case, so the refusal concerns the
                                                                  // spelling, not the content.
                                                                  std::string s = sha(content);
                                                                  for (char& c : s) c = static_cast<char>(toupper(c));
                                                                  return s;
                                                                }()}})})),
                                     {data}),
       damaged},
      {"negative size", handmade(index(Json::array({newFile({{"size", -1}})})), {data}), damaged},
      {"mode of the wrong type", handmade(index(Json::array({newFile({{"mode", "755"}})})), {data}), damaged},
      {"result fails its SHA-256", handmade(index(Json::array({newFile({{"sha256", sha("other")}})})), {data}),
       "the delta update made tool wrong"},
      {"result longer than its size", handmade(index(Json::array({newFile({{"size", content.size() - 1}})})), {data}),
       "the delta update made tool wrong"},
      {"result shorter than its size", handmade(index(Json::array({newFile({{"size", content.size() + 1}})})), {data}),
       "the delta update made tool wrong"},
      {"copy that differs", handmade(index(Json::array({newFile({{"from", "tool"}, {"data", 0}})})), {}),
       "the delta update made tool wrong"},
      {"patch with a damaged varint", [&] {
         // The patch header is well formed, with one triple and matching block sizes. Only the
         // control block is bad, as its varint runs past ten bytes. The failure surfaces as the
         // general message about a wrong result, not as the patch reader's own text.
         std::string c = deflateRaw(std::string(11, '\xff')), patch;
         appendUvarint(patch, 1);
         appendUvarint(patch, c.size());
         appendUvarint(patch, 0);
         patch += c + deflateRaw("") + deflateRaw("");
         return handmade(index(Json::array({newFile({{"from", "tool"}, {"data", patch.size()}})})), {patch});
       }(), "the delta update made tool wrong"},
      {"new file data not DEFLATE", handmade(index(Json::array({newFile({{"data", 5}})})), {"\xff\xff\xff\xff\xff"}),
       "the delta update made tool wrong"},
      {"base is a folder", handmade(index(Json::array({newFile({{"from", "folder"}, {"data", 0}})})), {}),
       "folder is not a file"},
  };
  // The target folder is removed before each case, so what a refused delta may have left behind
  // cannot affect the next one. The case name is added to the output because many cases share one
  // error text.
  for (const Hostile& c : cases) {
    std::string deltaPath = in.scratch.write("update.delta", c.delta);
    std::string app = in.scratch / "app";
    fs::remove_all(app);
    auto applied = applyDelta({deltaPath, in.old, app, "1.0.0", "1.0.1"});
    ASSERT_FALSE(applied) << c.name;
    EXPECT_EQ(applied.error().text(), c.error) << c.name;
  }

  // A base that leads outside the installation is not read.
  std::string deltaPath =
      in.scratch.write("update.delta", handmade(index(Json::array({newFile({{"from", "escape"}, {"data", 0}})})), {}));
  fs::remove_all(in.scratch / "app");
  auto escaped = applyDelta({deltaPath, in.old, in.scratch / "app", "1.0.0", "1.0.1"});
  ASSERT_FALSE(escaped);
  // Only the start of the message is compared, so the reason that follows it may vary.
  EXPECT_TRUE(escaped.error().text().starts_with("reading \"escape\": ")) << escaped.error().text();
}

TEST(UpdaterDelta, EmptyDeltaBuildsAnEmptyInstallation) {
  // Applying it succeeds; the swap is what refuses an empty update.
  Installations in;
  // The versions match and the index is valid, but it has no entries and no data follows it.
  std::string deltaPath = in.scratch.write(
      "update.delta", handmade(Json{{"from", "1.0.0"}, {"version", "1.0.1"}, {"entries", Json::array()}}, {}));
  auto applied = applyDelta({deltaPath, in.old, in.scratch / "app", "1.0.0", "1.0.1"});
  ASSERT_TRUE(applied) << applied.error().text();
  // is_empty throws for a path that does not exist, so this also shows that the folder was
  // created.
  EXPECT_TRUE(fs::is_empty(in.scratch / "app"));
}

}  // namespace
}  // namespace ombrel::updater
