/*
 * Compares the program's built-in texts with their plain forms in the data folder, and checks how
 * placeholders in a text are filled. The main test walks the data file line by line, looks up each
 * name's id and expects the text for that id to equal the quoted value or the contents of the file
 * named there. The order of lines must match the order of ids. The other tests pin single texts
 * and FormatText without reading any file.
 */
#include "store/builtin_texts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>

#include "support/temp_dir.h"

namespace orvine::test {
namespace {

// The plain text of a quoted data-file value.
std::string Unquote(const std::string& quoted) {
  std::string out;
  for (size_t i = 1; i < quoted.size() && quoted[i] != '"'; ++i) {
    if (quoted[i] != '\\') {
      out += quoted[i];
      continue;
    }
    char c = quoted[++i];
    if (c == 'n')
      out += '\n';
    else if (c == 'r')
      out += '\r';
    else if (c == 't')
      out += '\t';
    else if (c == 'x') {
      // Takes exactly two hex digits, so \x41b gives A and then b. i stands on the x, and adding 2
      // leaves it on the last digit for the loop to step past.
      out += static_cast<char>(std::stoi(quoted.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else
      out += c;
  }
  return out;
}

TEST(BuiltInTexts, EveryTextDeciphersToItsPlainForm) {
  const std::string folder = std::string(ORVINE_SOURCE_DIR) + "/data/";
  std::ifstream in(folder + "builtin_texts.txt");
  ASSERT_TRUE(in);
  // An equals sign introduces a quoted value, a less-than sign the name of a file holding the
  // text. Lines of another form are skipped and not counted.
  const std::regex line_form(R"(^([A-Z][A-Za-z0-9]*)\s*([=<])\s*(.*?)\s*$)");
  std::string line;
  int seen = 0;
  while (std::getline(in, line)) {
    std::smatch m;
    if (!std::regex_match(line, m, line_form)) continue;
    std::string name = m[1];
    auto id = FindBuiltInText(name);
    ASSERT_TRUE(id.has_value()) << name;
    EXPECT_EQ(static_cast<int>(*id), seen) << name << " is not in file order";
    std::string plain = m[2] == "=" ? Unquote(m[3]) : ReadFileBytes(folder + std::string(m[3]));
    EXPECT_FALSE(m[2] == "<" && plain.empty()) << name;
    EXPECT_EQ(BuiltInText(*id), plain) << name;
    EXPECT_EQ(BuiltInTextName(*id), name);
    ++seen;
  }
  // Catches an id that has no line in the file.
  EXPECT_EQ(seen, static_cast<int>(TextId::kCount));
}

TEST(BuiltInTexts, FileFormatTexts) {
  EXPECT_EQ(BuiltInText(TextId::kApplicationTitle), "Orvine");
  EXPECT_EQ(BuiltInText(TextId::kUpdateKey).size(), 14u);
  EXPECT_EQ(BuiltInText(TextId::kProjectFileExtension), "orv");
  std::set<std::string_view> switches{BuiltInText(TextId::kSwitchBuildCatalogue),
                                      BuiltInText(TextId::kSwitchCapture),
                                      BuiltInText(TextId::kSwitchReplay)};
  EXPECT_EQ(switches.size(), 3u);
  for (TextId id :
       {TextId::kCatalogueNameKey, TextId::kCatalogueAddressKey, TextId::kCatalogueActionKey,
        TextId::kCatalogueMoreKey, TextId::kCatalogueVariableKey, TextId::kCatalogueFormatKey})
    EXPECT_FALSE(BuiltInText(id).empty());
  // kCount lies one past the last id and gives an empty text.
  EXPECT_EQ(BuiltInText(TextId::kCount), "");
}

TEST(BuiltInTexts, FormatTextFillsPlaceholdersInOrder) {
  EXPECT_EQ(FormatText("%d results match \"%s\".", {"3", "cat"}), "3 results match \"cat\".");
  EXPECT_EQ(FormatText("100%% of %s", {"%s%d"}), "100% of %s%d");  // values are not formats
  EXPECT_EQ(FormatText("%s and %s", {"one"}), "one and ");
  EXPECT_EQ(FormatText("trailing %", {}), "trailing %");
}

}  // namespace
}  // namespace orvine::test
