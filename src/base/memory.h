// The one allocator and the out-of-memory rule: when memory runs out the
// program writes "ERM" to standard error and exits with status 1.
#pragma once

#include <cstddef>

namespace orvine {

// Installs the rule for every allocation of the process (std::set_new_handler).
void InstallOutOfMemoryRule();

// Allocates size bytes (at least one); never answers null.
void* AllocOrExit(std::size_t size);

}  // namespace orvine
