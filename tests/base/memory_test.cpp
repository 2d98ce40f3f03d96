#include "base/memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <string>

namespace orvine {
namespace {

#if defined(__SANITIZE_ADDRESS__)
#define ORVINE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVINE_ASAN 1
#endif
#endif

TEST(Memory, BlocksAreUsableAndReleased) {
  Block block = AllocBlockOrExit(64);
  ASSERT_NE(block, nullptr);
  std::memset(block.get(), 0xab, 64);
  void* raw = AllocOrExit(0);  // at least one byte
  ASSERT_NE(raw, nullptr);
  ReleaseBlock(raw);
  ReleaseBlock(nullptr);
}

#ifndef ORVINE_ASAN
// Requests no allocator can meet; under AddressSanitizer they are reported
// as errors instead of failing, so these run only in the plain build.
std::size_t Impossible() {
  return static_cast<std::size_t>(1) << 62;
}

TEST(MemoryDeathTest, AllocOrExitWritesErmAndExits1) {
  EXPECT_EXIT(
      {
        void* p = AllocOrExit(Impossible());
        std::memset(p, 0, 1);
      },
      testing::ExitedWithCode(1), "^ERM$");
}

TEST(MemoryDeathTest, EveryAllocationObeysTheRule) {
  EXPECT_EXIT(
      {
        InstallOutOfMemoryRule();
        std::string s;
        s.reserve(Impossible());
      },
      testing::ExitedWithCode(1), "^ERM$");
}
#endif

}  // namespace
}  // namespace orvine
