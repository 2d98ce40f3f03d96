// Shared by the network tests: the layer started and reset around each test,
// and a loop that steps an operation the way the search does.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "base/status.h"
#include "net/pump.h"
#include "net/socket_layer.h"

namespace orvine::test {

class NetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NetStartup();
    SetNetStop(false);
    SetNetTimeout(0, false);
    SetPumpCallback({});
  }
  void TearDown() override {
    SetPumpCallback({});
    SetNetStop(false);
    SetNetTimeout(0, false);
    NetShutdown();
  }
};

// Steps until the answer is not "not yet", waiting on the network between
// passes; gives kNotYet when the wall-clock limit passes first.
inline int StepUntilDone(const std::function<int()>& step, int limitMs = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    PumpMessage();
    int r = step();
    if (r != kNotYet) return r;
    if (std::chrono::steady_clock::now() > end) return kNotYet;
    WaitForNetActivity();
  }
}

}  // namespace orvine::test
