// Busy-wait delays on the 1 GHz generic counter.
#include "Core/Machine.h"

#include <HostSeam.h>
#include <Library/TimerLib.h>

#include <gtest/gtest.h>

namespace vb {
namespace {

TEST(TimerTest, MicroSecondDelayWaitsAtLeastTheTimeAsked) {
  const uint64_t cases[] = {
      0,
      1,
      1000,
      4'294'968,      // ticks past 32 bits
      20'000'000'000, // microseconds x 10^9 past 64 bits (about 5.5 hours)
  };
  for (uint64_t micros : cases) {
    SCOPED_TRACE(micros);
    Machine machine;
    EcHostSeamBind(&machine.Seam());
    machine.ArmWatchdog(24 * 3600 * kSecond);
    Nanos start = machine.clock().Now();
    EXPECT_EQ(MicroSecondDelay(micros), micros);
    Nanos elapsed = machine.clock().Now() - start;
    Nanos asked = micros * kMicrosecond;
    EXPECT_GE(elapsed, asked);
    // The board's counter reads overshoot by under 1 %, plus a few reads.
    EXPECT_LE(elapsed, asked + asked / 100 + 10 * kCounterReadCost);
  }
}

} // namespace
} // namespace vb
