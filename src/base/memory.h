// The one allocator and the out-of-memory rule: when memory runs out the
// program writes "ERM" to standard error and exits with status 1.
#pragma once

#include <cstddef>
#include <memory>

namespace orvine {

// Installs the rule for every allocation of the process (std::set_new_handler),
// so containers and strings obey it as well as AllocOrExit.
void InstallOutOfMemoryRule();

// Writes "ERM" to standard error and ends the process with status 1.
[[noreturn]] void ExitOutOfMemory();

// Allocates size bytes (at least one); never answers null.
void* AllocOrExit(std::size_t size);

// Releases a block of AllocOrExit; null is ignored.
void ReleaseBlock(void* block);

struct BlockReleaser {
  void operator()(void* block) const { ReleaseBlock(block); }
};

// An owned byte block from AllocOrExit.
using Block = std::unique_ptr<unsigned char[], BlockReleaser>;
Block AllocBlockOrExit(std::size_t size);

}  // namespace orvine
