// A guess whether a result page that gave no hit is an engine turning
// automated queries away (a block or CAPTCHA page) rather than an honest
// "nothing found". Shown beside an engine that found nothing, so the user
// knows to try again later instead of mending the engine's patterns.
#pragma once

#include <string_view>

namespace orvine {

// True when page holds one of the phrases such pages use ("captcha",
// "unusual traffic", "not a robot"...), letter case ignored, markup
// included. An occurrence that lies inside the page's echo of the query
// (the whole query, joined by blanks, "+" or "%20", or one of its words) does
// not count: a search for "RecaptchaLogo.svg" repeats those words all over
// its page.
bool LooksLikeBlockPage(std::string_view page, std::string_view query);

}  // namespace orvine
