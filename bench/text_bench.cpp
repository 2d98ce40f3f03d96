// Throughput of the first-occurrence searches page extraction runs on every
// received piece of a result page, and of the entity decoder.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "base/text.h"

namespace {

// Something like a result page: tags, attributes and text, no match for the
// needle until the very end.
std::string Page(std::size_t size) {
  static const char* const kParts[] = {
      "<div class=\"result\">",
      "<a href=\"http://example.com/path?q=1\">",
      "Some Title Text</a>",
      "<span>description of the hit, with words</span>",
      "</div>\n",
      "<table><tr><td>",
      "&amp; &nbsp;",
  };
  std::mt19937 random(3);
  std::string page;
  while (page.size() < size) page += kParts[random() % (sizeof kParts / sizeof kParts[0])];
  page.resize(size);
  return page;
}

void SearchFolded(benchmark::State& state, const char* needle) {
  const std::string page = Page(1 << 20) + needle;
  for (auto _ : state) {
    benchmark::DoNotOptimize(orvine::FindTextIgnoreCase(page, needle, false));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(page.size()));
}

void SearchExact(benchmark::State& state, const char* needle) {
  const std::string page = Page(1 << 20) + needle;
  for (auto _ : state) {
    benchmark::DoNotOptimize(orvine::FindBytes(page, needle));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(page.size()));
}

// First byte a common punctuation character: one memchr form.
BENCHMARK_CAPTURE(SearchFolded, tag_start, "<LI CLASS=G>");
// First byte a letter: two memchr forms.
BENCHMARK_CAPTURE(SearchFolded, letter_start, "next page");
// First byte everywhere in the page: the compare dominates.
BENCHMARK_CAPTURE(SearchFolded, frequent_first_byte, "<tr><td class=x>");
BENCHMARK_CAPTURE(SearchExact, tag_start, "<li class=g>");

void Decode(benchmark::State& state) {
  const std::string page = Page(1 << 20);
  std::string out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(orvine::DecodeEntities(out, static_cast<int>(page.size()), page));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(page.size()));
}
BENCHMARK(Decode);

}  // namespace

BENCHMARK_MAIN();
