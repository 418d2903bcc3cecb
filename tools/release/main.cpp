// ombrel-release: the release tooling. It makes the signing key pair, packs
// an installation folder into the full update package, writes a delta
// package between two installation folders, signs packages and writes the
// update feed document.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "delta_writer.h"
#include "feed_writer.h"
#include "pack.h"
#include "signing.h"
#include "tree.h"

namespace {

using namespace ombrel;
using namespace ombrel::release;

const char* kUsage =
    "usage:\n"
    "  ombrel-release keygen SECRET-KEY-FILE\n"
    "      makes a signing key pair; prints the public key for the manifest\n"
    "  ombrel-release pack INSTALL-FOLDER OUTPUT.tar.gz\n"
    "  ombrel-release delta OLD-FOLDER NEW-FOLDER FROM-VERSION TO-VERSION OUTPUT.delta\n"
    "  ombrel-release sign SECRET-KEY-FILE FILE\n"
    "      prints the signature of FILE's SHA-256 digest\n"
    "  ombrel-release feed SECRET-KEY-FILE VERSION PACKAGE-URL PACKAGE-FILE OUTPUT.json\n"
    "      [--notes NOTES.md] [--date RFC3339] [--delta FROM-VERSION URL FILE]...\n";

// Exit status 2 marks a malformed command line, while report() gives 1 for an operation that
// failed.
int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int report(const Status& status) {
  if (status) return 0;
  std::fprintf(stderr, "ombrel-release: %s\n", status.error().text().c_str());
  return 1;
}

// Takes five positional arguments, then options in any order. A repeated --notes or --date
// replaces the earlier value, while each --delta adds an entry.
int feed(const std::vector<std::string>& args) {
  if (args.size() < 5) return usage();
  // The full package has no starting version, so its `from` stays empty.
  FeedRequest request{
      .secretKeyFile = args[0], .version = args[1], .package = {"", args[2], args[3]}, .output = args[4]};
  for (size_t i = 5; i < args.size(); ++i) {
    if (args[i] == "--notes" && i + 1 < args.size()) {
      // The argument is a path; the feed gets the file's text, not its name.
      auto notes = readWhole(args[++i]);
      if (!notes) return report(std::unexpected(notes.error()));
      request.notes = *notes;
    } else if (args[i] == "--date" && i + 1 < args.size()) {
      request.date = args[++i];
    } else if (args[i] == "--delta" && i + 3 < args.size()) {
      request.deltas.push_back({args[i + 1], args[i + 2], args[i + 3]});
      i += 3;
    } else {
      return usage();
    }
  }
  return report(writeFeed(request));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string command = argv[1];
  // Drops the program and command names, so args[0] is the command's first operand.
  std::vector<std::string> args(argv + 2, argv + argc);
  // Fixed-form commands match on name and exact argument count together, so a wrong count falls
  // through to usage() at the end.
  if (command == "keygen" && args.size() == 1) {
    auto publicKey = makeKeyPair(args[0]);
    if (!publicKey) return report(std::unexpected(publicKey.error()));
    // Results go to stdout and errors to stderr, so a script can capture the key or signature
    // alone.
    std::printf("%s\n", publicKey->c_str());
    return 0;
  }
  if (command == "pack" && args.size() == 2) return report(packFolder(args[0], args[1]));
  if (command == "delta" && args.size() == 5)
    return report(writeDelta(
        {.oldFolder = args[0], .newFolder = args[1], .fromVersion = args[2], .toVersion = args[3], .output = args[4]}));
  if (command == "sign" && args.size() == 2) {
    auto signature = signFile(args[0], args[1]);
    if (!signature) return report(std::unexpected(signature.error()));
    std::printf("%s\n", signature->signature.c_str());
    return 0;
  }
  // Passed on without a count check, because feed() accepts a varying number of options and checks
  // them itself.
  if (command == "feed") return feed(args);
  return usage();
}
