// Build-time tool: turns the list of named character references of HTML
// (data/html_entities.txt, one "name U+XXXX [U+XXXX]" per line) into a C++
// source file holding them as one array sorted by name, byte for byte, so
// the decoder finds a name by binary search without allocating.
//
//   entity_table_tool LIST OUTPUT.cpp
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Entry {
  std::string name;
  std::string utf8;
};

bool Fail(const std::string& where, const std::string& message) {
  std::fprintf(stderr, "entity_table_tool: %s: %s\n", where.c_str(), message.c_str());
  return false;
}

void AppendUtf8(std::string& out, unsigned long cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool ReadList(const std::string& path, std::vector<Entry>& entries) {
  std::ifstream in(path);
  if (!in) return Fail(path, "cannot be read");
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::string where = path + ":" + std::to_string(number);
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    Entry entry;
    words >> entry.name;
    for (char c : entry.name)
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
        return Fail(where, "a name is letters and digits");
    std::string code;
    while (words >> code) {
      if (code.size() < 3 || code.compare(0, 2, "U+") != 0) return Fail(where, "U+XXXX expected");
      std::size_t used = 0;
      unsigned long cp = std::stoul(code.substr(2), &used, 16);
      if (used != code.size() - 2 || cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return Fail(where, "not a character: " + code);
      AppendUtf8(entry.utf8, cp);
    }
    if (entry.name.empty() || entry.utf8.empty()) return Fail(where, "name and code expected");
    entries.push_back(std::move(entry));
  }
  return true;
}

// Octal escapes stop after three digits, so no following character can be
// read as part of one (as it could with \x).
std::string Literal(const std::string& bytes) {
  std::string out = "\"";
  char buffer[8];
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
      out += static_cast<char>(c);
    } else {
      std::snprintf(buffer, sizeof buffer, "\\%03o", c);
      out += buffer;
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: entity_table_tool LIST OUTPUT.cpp\n");
    return 2;
  }
  std::vector<Entry> entries;
  if (!ReadList(argv[1], entries)) return 1;
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  std::size_t longest = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0 && entries[i].name == entries[i - 1].name) {
      Fail(argv[1], "listed twice: " + entries[i].name);
      return 1;
    }
    longest = std::max(longest, entries[i].name.size());
  }

  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  if (!out) {
    Fail(argv[2], "cannot be written");
    return 1;
  }
  out << "// Generated from data/html_entities.txt by tools/entity_table_tool.cpp. Do not edit.\n"
         "#include \"base/html_entities.h\"\n\n"
         "namespace orvine {\n\n"
         "namespace {\n"
         "constexpr NamedReference kTable[] = {\n";
  for (const Entry& e : entries)
    out << "    {" << Literal(e.name) << ", " << Literal(e.utf8) << "},\n";
  out << "};\n"
         "}  // namespace\n\n"
         "static_assert(kLongestReferenceName == "
      << longest
      << ", \"the list's longest name changed\");\n\n"
         "std::span<const NamedReference> NamedReferences() {\n"
         "  return kTable;\n"
         "}\n\n"
         "}  // namespace orvine\n";
  return out ? 0 : 1;
}
