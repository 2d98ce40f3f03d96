// The address key of the duplicate tests over addresses as result pages give
// them: a key is a key of itself (so what one engine's form and another's
// share does not depend on which came first), and http and https forms of
// an address share it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.h"
#include "core/result_list.h"

namespace {
void Require(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view url(reinterpret_cast<const char*>(data), size);
  const std::string key = orvine::DuplicateUrlKey(url);
  Require(orvine::DuplicateUrlKey(key) == key);
  Require(key.size() <= url.size() + 8);
  if (url.size() >= 7 && orvine::EqualsIgnoreCase(url.substr(0, 7), "http://")) {
    const std::string https = "https://" + std::string(url.substr(7));
    // The scheme's own default port is the one dropped, so only addresses
    // without a port are sure to share the key.
    const std::string_view rest = url.substr(7);
    if (rest.substr(0, rest.find_first_of("/?#")).find(':') == std::string_view::npos)
      Require(orvine::DuplicateUrlKey(https) == key);
  }
  return 0;
}
