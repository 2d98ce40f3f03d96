// Result links that an engine wraps in a redirect of its own (a click
// counter, a tracker) are read back to the page they lead to, so that the
// same page found by two engines is one page to the duplicate test, the
// "one hit per server" filter and the user.
//
// An engine says how it wraps its links with "UNWRAP" lines, one way each:
//   param NAME             the query parameter NAME, %-decoded
//                          (DuckDuckGo: "param uddg")
//   base64url NAME PREFIX  the query parameter NAME without PREFIX in front,
//                          base64url-decoded (Bing: "base64url u a1")
//   path NAME              the path segment "NAME=" up to the next "/",
//                          %-decoded (Yahoo: "path RU")
// The ways are tried in order; the first that gives an http or https
// address gives the destination. A link that none of them matches, or
// whose destination is no http/https address, stays as it is.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvine {

// The destination of link by one way (as an UNWRAP line writes it), or none
// when the way does not match it, cannot be read, or gives no http or https
// address with a host.
std::optional<std::string> UnwrapWith(std::string_view link, std::string_view way);

// link by the first of the ways that matches; link itself when none does.
std::string UnwrapLink(std::string_view link, const std::vector<std::string>& ways);

// The bytes of base64url text ("-" and "_", also "+" and "/"; "=" padding
// optional); none for any other character or a length no encoding has.
std::optional<std::string> DecodeBase64Url(std::string_view text);

}  // namespace orvine
