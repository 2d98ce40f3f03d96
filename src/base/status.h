// What an operation answers. A scoped enum marked [[nodiscard]]: an answer
// is never taken for a count or a truth value by accident, and none is
// dropped unread. The short names (kDone, kFailed...) are usable as they
// are (`using enum` below).
#pragma once

namespace orvine {

enum class [[nodiscard]] Status : int{
    kRefused = -1,  // also "not found"
    kFailed = 0,   kDone = 1,
    kClosed = 2,  // a receive that ended because the peer closed
    kNotYet = 3,  // a stepped operation that wants another step
};
using enum Status;

// kDone when ok, else kFailed.
constexpr Status DoneIf(bool ok) {
  return ok ? kDone : kFailed;
}

}  // namespace orvine
