// The end signals held for a step: one that comes meanwhile waits, and takes its course when
// the step is done; nested holds let it through only at the outer end.
#include "console/end_signals_held.h"

#include <gtest/gtest.h>

#include <csignal>

namespace console {
namespace {

volatile std::sig_atomic_t gDelivered = 0;

extern "C" void countSignal(int) {
  gDelivered = gDelivered + 1;
}

class EndSignalsHeldTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    gDelivered = 0;
    struct sigaction action {};
    action.sa_handler = countSignal;
    sigemptyset(&action.sa_mask);
    sigaction(GetParam(), &action, &before_);
  }
  void TearDown() override { sigaction(GetParam(), &before_, nullptr); }

 private:
  struct sigaction before_ {};
};

TEST_P(EndSignalsHeldTest, ASignalWaitsForTheOuterHoldToEnd) {
  {
    const EndSignalsHeld outer;
    raise(GetParam());
    EXPECT_EQ(gDelivered, 0);
    {
      const EndSignalsHeld inner;
      raise(GetParam());
    }
    EXPECT_EQ(gDelivered, 0) << "the inner hold let the signal through";
  }
  EXPECT_EQ(gDelivered, 1);
  raise(GetParam());
  EXPECT_EQ(gDelivered, 2) << "the signal stayed blocked after the hold";
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignalsHeldTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
}  // namespace console
