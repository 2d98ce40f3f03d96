// Shared by the network tests: a session of the layer for each test,
// and a loop that steps an operation the way the search does.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "base/status.h"
#include "net/name_lookup.h"
#include "net/net_session.h"
#include "net/net_wait.h"
#include "net/socket_layer.h"

namespace orvine::test {

// Each test runs on a network session of its own: no stop flag, no
// time-out, no hooks, an empty name cache, whatever the test before left.
class NetTest : public ::testing::Test {
 protected:
  void SetUp() override { NetStartup(); }
  void TearDown() override { NetShutdown(); }

  NetSession session_;
  NetSessionScope scope_{session_};
};

// Steps until the answer is not "not yet", waiting on the network between
// passes; gives kNotYet when the wall-clock limit passes first.
inline Status StepUntilDone(const std::function<Status()>& step, int limitMs = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    DeliverFinishedLookups();  // as the search does at each step
    Status r = step();
    if (r != kNotYet) return r;
    if (std::chrono::steady_clock::now() > end) return kNotYet;
    WaitForNetActivity();
  }
}

}  // namespace orvine::test
