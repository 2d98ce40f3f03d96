// The integers every operation answers. Stored and compared as plain ints in
// many places, so this is an unscoped enum with fixed values.
#pragma once

namespace orvine {

enum Status : int {
  kRefused = -1,  // also "not found"
  kFailed = 0,
  kDone = 1,
  kClosed = 2,  // a receive that ended because the peer closed
  kNotYet = 3,  // a stepped operation that wants another step
};

// kDone when ok, else kFailed.
constexpr Status DoneIf(bool ok) {
  return ok ? kDone : kFailed;
}

}  // namespace orvine
