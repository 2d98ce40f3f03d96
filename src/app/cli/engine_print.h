// The text form of one engine as the terminal front end shows it: the
// definition keys in a fixed order, every line always present, values as
// stored, and a blank line after the engine.
#pragma once

#include <cstdio>
#include <string>

#include "base/status.h"
#include "core/engine.h"

namespace orvine::cli {

// [NAME]
// URL=...  FILE=...  ACTION=...  MORE=...
// VAESCAPE=<decimal>
// VA=...   (one line per page variable, none when there are none)
// FORMAT=...  OPERATORS=...  CLOSENESS=...
// <blank line>
std::string FormatEngine(const SearchEngine& engine);

// Writes FormatEngine(engine) to out; kFailed when the write failed.
[[nodiscard]] Status PrintEngine(std::FILE* out, const SearchEngine& engine);

}  // namespace orvine::cli
