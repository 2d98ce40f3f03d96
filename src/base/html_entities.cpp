/*
 * Looks up a reference name by binary search in the sorted table.
 */
#include "base/html_entities.h"

#include <algorithm>

namespace orvine {

std::string_view FindNamedReference(std::string_view name) {
  if (name.empty() || name.size() > kLongestReferenceName) return {};
  const std::span<const NamedReference> table = NamedReferences();
  auto it =
      std::lower_bound(table.begin(), table.end(), name,
                       [](const NamedReference& e, std::string_view n) { return e.name < n; });
  // lower_bound stops at the first name not less than the probe, so equality must still be
  // checked.
  if (it == table.end() || it->name != name) return {};
  return it->utf8;
}

}  // namespace orvine
