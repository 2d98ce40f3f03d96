// The block-page guess beside an engine that found nothing.
#include "core/block_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvine {
namespace {

TEST(BlockPage, PhrasesCountUnlessTheQueryEchoesThem) {
  struct Case {
    const char* page;
    const char* query;
    bool blocked;
  };
  const std::vector<Case> cases = {
      {"<p>No results found.</p>", "", false},
      {"<div class=\"g-recaptcha\" data-sitekey=\"x\"></div>", "", true},
      {"Our systems have detected UNUSUAL TRAFFIC from your network", "cats", true},
      {"Please confirm you are human", "", true},
      // The query's own words, in the search box and the title.
      {"<title>RecaptchaLogo.svg</title><input value=\"RecaptchaLogo.svg\">", "RecaptchaLogo.svg",
       false},
      {"<title>RecaptchaLogo.svg</title>", "\"recaptchalogo.svg\"", false},
      // A word of the query covers only its own letters.
      {"<title>RecaptchaLogo.svg</title>", "Logo.svg", true},
      // The whole query as a phrase, also as a link writes it.
      {"<h1>not a robot</h1><a href=\"/s?q=not+a+robot\">", "not a robot", false},
      {"<a href=\"/s?q=not%20a%20robot\">", "not a robot", false},
      // An echo elsewhere does not excuse a real block notice.
      {"<title>captcha</title> solve the challenge below", "captcha", true},
      {"<title>captcha</title><div class=\"captcha-box\">", "captcha", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.page) + " / " + c.query);
    EXPECT_EQ(LooksLikeBlockPage(c.page, c.query), c.blocked);
  }
}

}  // namespace
}  // namespace orvine
