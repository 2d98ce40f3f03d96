/*
 * Ends the process when an allocation fails, both for malloc here and, through the new-handler,
 * for operator new.
 */
#include "base/memory.h"

#include <unistd.h>
#include <cstdlib>
#include <new>

namespace orvine {

[[noreturn]] void ExitOutOfMemory() {
  // No stdio buffering here: the heap is exhausted.
  static const char kText[] = "ERM";
  ssize_t ignored = ::write(2, kText, sizeof kText - 1);
  (void)ignored;
  // _Exit runs no destructors or atexit handlers.
  std::_Exit(1);
}

void InstallOutOfMemoryRule() {
  std::set_new_handler(ExitOutOfMemory);
}

void* AllocOrExit(std::size_t size) {
  // malloc(0) may return null, which would be mistaken for exhaustion.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) ExitOutOfMemory();
  return p;
}

void ReleaseBlock(void* block) {
  std::free(block);
}

Block AllocBlockOrExit(std::size_t size) {
  return Block(static_cast<unsigned char*>(AllocOrExit(size)));
}

}  // namespace orvine
