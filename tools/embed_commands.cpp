// The build step that checks the command table and compiles it into the
// program: it decodes the table with the program's own decoder, fails the
// build with the reason when the table does not decode, and otherwise
// writes a C++ source that holds the table's bytes.
//
// Usage: embed_commands <commands.json> <output.cpp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "shortcuts/command_table.h"

// The decoder's translation unit refers to the compiled table; this tool
// only decodes the file it is given.
const std::string_view ombrel::shortcuts::kCommandTableSource{};

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <commands.json> <output.cpp>\n", argv[0]);
    return 2;
  }
  std::string input = argv[1], output = argv[2];
  std::ifstream in(input, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot be read\n", input.c_str());
    return 1;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(output.c_str());
  auto decoded = ombrel::shortcuts::decodeCommands(text);
  if (!decoded) {
    std::fprintf(stderr, "%s: %s\n", input.c_str(), decoded.error().text().c_str());
    return 1;
  }

  std::ostringstream source;
  source << "// Generated from the command table by embed_commands; do not edit.\n"
         << "#include \"shortcuts/command_table.h\"\n\n"
         << "namespace ombrel::shortcuts {\nnamespace {\n\nconstexpr char kBytes[] = {";
  for (size_t i = 0; i < text.size(); ++i) {
    if (i % 16 == 0) source << "\n   ";
    static constexpr char kHex[] = "0123456789abcdef";
    auto byte = static_cast<unsigned char>(text[i]);
    source << " '\\x" << kHex[byte >> 4] << kHex[byte & 15] << "',";
  }
  source << "\n    0};\n\n}  // namespace\n\nconst std::string_view kCommandTableSource{kBytes, " << text.size()
         << "};\n\n}  // namespace ombrel::shortcuts\n";
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out << source.str();
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot be written\n", output.c_str());
    std::remove(output.c_str());
    return 1;
  }
  return 0;
}
