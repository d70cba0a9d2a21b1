// SPDX-License-Identifier: BSD-2-Clause-Patent
// The target's delay, a loop of counter reads, against the board's time rule
// for such loops: every delay ends within 1 % or 100 ns (the larger) of its
// target, each delay on its own however many follow one another. This
// program links the counter loop (Library/ArmTimerLib) where every other test
// program links the host image's delays, which the board serves exactly.
#include "BoardFixture.h"

#include "Core/Machine.h"

#include <HostSeam.h>
#include <Library/TimerLib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace vb {
namespace {

// The most a delay of `asked` may overshoot it.
Nanos Allowed(Nanos asked) {
  return std::max<Nanos>(asked / 100, 100);
}

class CounterDelayTest : public testing::Test {
protected:
  CounterDelayTest() {
    EcHostSeamBind(&machine.Seam());
    machine.ArmWatchdog(24 * 3600 * kSecond);
  }

  // The virtual time one MicroSecondDelay takes.
  Nanos Delay(uint64_t micros) {
    const Nanos start = machine.clock().Now();
    EXPECT_EQ(MicroSecondDelay(micros), micros);
    return machine.clock().Now() - start;
  }

  // One delay ends at its target, or after it by no more than allowed.
  void ExpectExactDelay(uint64_t micros) {
    SCOPED_TRACE(micros);
    const Nanos asked = micros * kMicrosecond;
    const Nanos elapsed = Delay(micros);
    EXPECT_GE(elapsed, asked);
    EXPECT_LE(elapsed, asked + Allowed(asked));
  }

  Machine machine;
};

TEST_F(CounterDelayTest, EachDelayEndsWithinOnePercentOrOneHundredNanoseconds) {
  const uint64_t cases[] = {
      0,
      1,
      10,
      1000,
      4'294'968,      // ticks past 32 bits
      20'000'000'000, // microseconds x 10^9 past 64 bits (about 5.5 hours)
  };
  for (uint64_t micros : cases) {
    ExpectExactDelay(micros);
  }
}

// Delays back to back, with nothing between them, are each a delay of their
// own: a short one after a long one takes its own time, not a share of the
// long one's.
TEST_F(CounterDelayTest, BackToBackDelaysEachKeepTheirOwnLength) {
  const uint64_t sequence[] = {1'000'000, 10, 1, 10'000, 0, 5, 100, 2'000'000, 10};
  for (uint64_t micros : sequence) {
    ExpectExactDelay(micros);
  }
  Nanos total = 0;
  for (int attempt = 0; attempt < 100; attempt++) {
    total += Delay(10'000);
  }
  EXPECT_GE(total, kSecond);
  EXPECT_LE(total, kSecond + kSecond / 100);
}

// The rest of the class: nanosecond delays held to the same rule, and the
// counter as it runs, 1 GHz and 64 bits up from 0, so that its ticks measure
// time.
TEST_F(CounterDelayTest, NanosecondDelaysAndTheCounterMeasureTime) {
  for (uint64_t nanos :
       {uint64_t{0}, uint64_t{1}, uint64_t{150}, uint64_t{1'000'000}, uint64_t{5'000'000'000}}) {
    SCOPED_TRACE(nanos);
    const Nanos start = machine.clock().Now();
    EXPECT_EQ(NanoSecondDelay(nanos), nanos);
    const Nanos elapsed = machine.clock().Now() - start;
    EXPECT_GE(elapsed, nanos);
    EXPECT_LE(elapsed, nanos + Allowed(nanos));
  }

  UINT64 startValue = 1;
  UINT64 endValue = 0;
  EXPECT_EQ(GetPerformanceCounterProperties(&startValue, &endValue), 1'000'000'000u);
  EXPECT_EQ(startValue, 0u);
  EXPECT_EQ(endValue, ~UINT64{0});
  EXPECT_EQ(GetPerformanceCounterProperties(nullptr, nullptr), 1'000'000'000u);

  const UINT64 first = GetPerformanceCounter();
  ExpectExactDelay(250);
  const UINT64 measured = GetTimeInNanoSecond(GetPerformanceCounter() - first);
  EXPECT_GE(measured, 250 * kMicrosecond);
  EXPECT_LE(measured, 250 * kMicrosecond + Allowed(250 * kMicrosecond));
}

// Without its EC bus context (the start-up allocation failed) each attempt of
// a set-GPIO fails at once and the next follows a 10 ms delay, so that the 100
// attempts are 100 delays with nothing between them. One second, on the image
// that runs the counter loop and on the one whose delays the board serves.
TEST(GpioGiveUpTime, HundredAttemptsTenMillisecondsApartTakeOneSecond) {
  const char *images[] = {"EC_COUNTER_DELAY_IMAGE", "EC_IMAGE"};
  for (const char *variable : images) {
    SCOPED_TRACE(variable);
    const char *path = std::getenv(variable);
    ASSERT_NE(path, nullptr);
    BoardConfig config;
    config.poolFail = {1}; // the context
    BoardOptions options;
    options.imagePath = path;
    Board board(config, options);
    ASSERT_EQ(board.Boot(), EFI_SUCCESS);
    board.AfterStep();
    const Nanos start = board.machine().clock().Now();
    EXPECT_EQ(board.EcCommand(0x0092, std::vector<uint8_t>{0x0C, 0x01}, std::nullopt).status,
              EFI_DEVICE_ERROR);
    const Nanos elapsed = board.machine().clock().Now() - start;
    EXPECT_GE(elapsed, kSecond);
    EXPECT_LE(elapsed, kSecond + kSecond / 100);
  }
}

} // namespace
} // namespace vb
