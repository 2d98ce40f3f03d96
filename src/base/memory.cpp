#include "base/memory.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <unistd.h>

namespace orvine {

namespace {
[[noreturn]] void OutOfMemory() {
  // No stdio buffering here: the heap is exhausted.
  static const char kText[] = "ERM";
  ssize_t ignored = ::write(2, kText, sizeof kText - 1);
  (void)ignored;
  std::_Exit(1);
}
}  // namespace

void InstallOutOfMemoryRule() { std::set_new_handler(OutOfMemory); }

void* AllocOrExit(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) OutOfMemory();
  return p;
}

}  // namespace orvine
