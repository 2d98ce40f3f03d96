// The result page the page benchmarks read: result blocks as a real engine
// sends them (a heading link, a displayed address, a snippet with
// highlighted words and character references, line breaks and indentation
// around the tags), separated by the clutter real pages carry between hits
// (scripts, menus, tracking links, ad blocks that look almost like a hit).
#pragma once

#include <random>
#include <string>

namespace orvine::bench {

inline constexpr const char* kFormat =
    R"(<a class="hit" href="__URL__">__TITLE__</a></h2>__GAP__<p class="snippet">__PREVIEW__</p>)";

inline const char* const kWords[] = {
    "linux",   "kernel", "release", "notes", "download", "Manual", "server", "Example", "search",
    "project", "the",    "and",     "with",  "for",      "open",   "source", "GNU",     "system"};

inline std::string Words(std::mt19937& random, int count, bool highlight) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i) out += ' ';
    const char* w = kWords[random() % (sizeof kWords / sizeof kWords[0])];
    if (highlight && random() % 6 == 0) {
      out += "<b>";
      out += w;
      out += "</b>";
    } else {
      out += w;
    }
    if (random() % 15 == 0) out += " &amp;";
  }
  return out;
}

inline std::string Clutter(std::mt19937& random) {
  switch (random() % 4) {
    case 0:
      return "<script type=\"text/javascript\">\n  window.track && track('serp', " +
             std::to_string(random()) + ");\n</script>\n";
    case 1:
      return "<ul class=\"menu\">\n  <li><a href=\"/prefs\">Settings</a></li>\n"
             "  <li><a href=\"/help\">Help</a></li>\n</ul>\n";
    case 2:
      // An ad: almost a result block, but not quite the hit pattern.
      return "<div class=\"result ad\">\n  <h2><a class=\"ad\" href=\"/click?id=" +
             std::to_string(random()) + "\">" + Words(random, 5, false) +
             "</a></h2>\n  <p class=\"snippet\">" + Words(random, 12, false) + "</p>\n</div>\n";
    default:
      return "<img src=\"/pixel.gif?r=" + std::to_string(random()) +
             "\" width=\"1\" height=\"1\" alt=\"\">\n";
  }
}

// About `size` bytes of result page; `hits` receives the number of hits in it.
inline std::string ResultPage(std::size_t size, int& hits) {
  std::mt19937 random(7);
  std::string page =
      "<!DOCTYPE html>\n<html>\n<head>\n<title>Search results</title>\n"
      "<link rel=\"stylesheet\" href=\"/s.css\">\n</head>\n<body>\n";
  hits = 0;
  while (page.size() < size) {
    page += Clutter(random);
    page += "<div class=\"result\">\n  <h2><a class=\"hit\" href=\"";
    page += (random() % 3 == 0) ? "/url?q=" : "http://www.site";
    page += std::to_string(random() % 100000) + ".example/" + Words(random, 2, false) + ".html";
    page += "\">" + Words(random, 6, true) + "</a></h2>\n";
    page += "  <div class=\"extras\">\n    <span class=\"icon\"><img src=\"/ip/site" +
            std::to_string(random() % 100000) +
            ".example.ico\" height=\"16\" width=\"16\" alt=\"\"></span>\n"
            "    <a class=\"url\" href=\"http://www.site.example/docs\">www.site.example "
            "&rsaquo; docs</a>\n    <span class=\"date\">2024-05-17</span>\n  </div>\n";
    page += "  <p class=\"snippet\">" + Words(random, 30, true) + "</p>\n";
    page += "  <div class=\"actions\"><a href=\"/cache?u=" + std::to_string(random()) +
            "\">Cached</a> <a href=\"/similar?u=" + std::to_string(random()) +
            "\">Similar</a></div>\n</div>\n";
    for (int k = 0; k < 3; ++k) page += Clutter(random);
    ++hits;
  }
  page += "</body>\n</html>\n";
  return page;
}

}  // namespace orvine::bench
