#include "core/block_page.h"

#include <array>
#include <string>
#include <vector>

#include "base/text.h"

namespace orvine {

namespace {

// Words of a page that turns automated queries away or wants a person to
// prove themselves. They are looked for in the whole page, markup included:
// a CAPTCHA is often named only in its widget's attributes.
constexpr std::array<std::string_view, 15> kBlockPagePhrases = {
    "captcha",
    "automated queries",
    "automated requests",
    "automated traffic",
    "automated access",
    "unusual traffic",
    "are you a robot",
    "not a robot",
    "verify you are human",
    "verify you are a human",
    "confirm you are human",
    "made by a human",
    "solve the challenge",
    "complete the following challenge",
    "bots use ",
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The texts in which the page echoes the query: its words (without the
// quotes and signs of the query syntax) and the whole query as a page
// writes it in text and in links.
std::vector<std::string> QueryEchoes(std::string_view query) {
  std::vector<std::string> echoes;
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < query.size()) {
    while (at < query.size() && IsBlank(query[at])) ++at;
    std::size_t end = at;
    while (end < query.size() && !IsBlank(query[end])) ++end;
    std::string_view word = query.substr(at, end - at);
    while (!word.empty() && std::string_view("\"'+-(").find(word.front()) != std::string_view::npos)
      word.remove_prefix(1);
    while (!word.empty() && std::string_view("\"')").find(word.back()) != std::string_view::npos)
      word.remove_suffix(1);
    if (!word.empty()) words.emplace_back(word);
    at = end;
  }
  if (words.size() > 1) {
    for (std::string_view joint : {" ", "+", "%20"}) {
      std::string whole = words.front();
      for (std::size_t i = 1; i < words.size(); ++i) whole += std::string(joint) + words[i];
      echoes.push_back(whole);
    }
  }
  echoes.insert(echoes.end(), words.begin(), words.end());
  return echoes;
}

// True when the phrase found at [from, from + length) lies inside an
// occurrence of one of the echoes.
bool InsideAnEcho(std::string_view page, std::size_t from, std::size_t length,
                  const std::vector<std::string>& echoes) {
  for (const std::string& echo : echoes) {
    if (echo.size() < length) continue;
    // The echo would start at most echo.size() - length before the phrase.
    const std::size_t earliest = from >= echo.size() - length ? from - (echo.size() - length) : 0;
    const std::string_view window = page.substr(earliest, from - earliest + echo.size());
    const int found = FindTextIgnoreCase(window, echo, false);
    if (found >= 0 && earliest + static_cast<std::size_t>(found) <= from) return true;
  }
  return false;
}

}  // namespace

bool LooksLikeBlockPage(std::string_view page, std::string_view query) {
  const std::vector<std::string> echoes = QueryEchoes(query);
  for (std::string_view phrase : kBlockPagePhrases) {
    std::size_t from = 0;
    while (from < page.size()) {
      const int found = FindTextIgnoreCase(page.substr(from), phrase, false);
      if (found < 0) break;
      const std::size_t at = from + static_cast<std::size_t>(found);
      if (!InsideAnEcho(page, at, phrase.size(), echoes)) return true;
      from = at + 1;
    }
  }
  return false;
}

}  // namespace orvine
