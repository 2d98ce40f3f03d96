// Every result page under tests/data, cleaned of the line breaks next to tags
// as a search cleans it, for the tests that read all of them with every
// engine's patterns.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/extract.h"

namespace orvine::test {

// (file name, cleaned page)
inline std::vector<std::pair<std::string, std::string>> DataPages() {
  std::vector<std::pair<std::string, std::string>> pages;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(std::string(ORVINE_TEST_DATA_DIR))) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".htm" && ext != ".html") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string page{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    StripTagWhitespace(page);
    pages.emplace_back(entry.path().filename().string(), std::move(page));
  }
  return pages;
}

}  // namespace orvine::test
