// The named character references of HTML, as one table sorted by name (byte
// order) that the build generates from data/html_entities.txt.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace orvine {

struct NamedReference {
  std::string_view name;  // between '&' and ';', exact letter case
  std::string_view utf8;  // the one or two characters it stands for
};

// The longest name of the table; a longer run of letters is no reference.
inline constexpr std::size_t kLongestReferenceName = 31;

// Every named reference, sorted by name.
std::span<const NamedReference> NamedReferences();

// What the reference named name stands for, in UTF-8; empty when the name is
// not one of them. Searches the table in place, nothing is allocated.
std::string_view FindNamedReference(std::string_view name);

}  // namespace orvine
