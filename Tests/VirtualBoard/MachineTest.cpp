// SPDX-License-Identifier: BSD-2-Clause-Patent
// The machine's time rules for a processor that waits on a device: a spin
// sees each change at the first access after it, and a time-out it measures
// on the counter fires within 1 % of its target (docs/VirtualTime.md).
#include "Core/Machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace vb {
namespace {

constexpr uint64_t kBase = 0x10000000;
// Registers of the scripted device.
constexpr uint64_t kLevel = 0x0;  // follows its script
constexpr uint64_t kSteady = 0x4; // always reads 7
constexpr uint64_t kPop = 0x8;    // reads 0, but each read takes something away
constexpr uint64_t kClear = 0xC;  // write-one-to-clear, nothing ever set
constexpr uint64_t kKick = 0x10;  // each write does something
constexpr uint64_t kSiteA = 0x1000, kSiteB = 0x2000;

// A register whose level changes by itself at scripted times, and the kinds of
// access a driver's wait may mix with reading it.
class ScriptedDevice : public MmioDevice {
public:
  ScriptedDevice(Machine &machine, std::vector<std::pair<Nanos, uint32_t>> changes)
      : machine_(machine), changes_(std::move(changes)) {
    Sync();
  }
  std::string Name() const override { return "scripted"; }
  uint32_t Read(uint64_t offset, unsigned) override {
    if (offset == kSteady) {
      return 7;
    }
    if (offset != kLevel) {
      return 0;
    }
    uint32_t level = 0;
    for (const auto &[at, value] : changes_) {
      if (at <= machine_.clock().Now()) {
        level = value;
      }
    }
    return level;
  }
  void Write(uint64_t, unsigned, uint32_t) override {}
  // Asks to be woken at its next change.
  void Sync() override {
    synced.push_back(machine_.clock().Now());
    Nanos next = kNever;
    for (const auto &[at, value] : changes_) {
      if (at > machine_.clock().Now()) {
        next = std::min(next, at);
      }
    }
    machine_.Wake(this, next);
  }
  bool ReadChangesNothing(uint64_t offset, unsigned) const override { return offset != kPop; }
  bool WriteChangesNothing(uint64_t offset, unsigned, uint32_t) override {
    return offset == kClear;
  }

  std::vector<Nanos> synced; // when the machine brought it up to the clock

private:
  Machine &machine_;
  std::vector<std::pair<Nanos, uint32_t>> changes_;
};

// One poll of the wait below: three register accesses and a counter read.
constexpr Nanos kPoll = 3 * kMmioAccessCost + kCounterReadCost;

// A machine with the scripted device mapped, and the driver's kind of wait.
struct Rig {
  explicit Rig(std::vector<std::pair<Nanos, uint32_t>> changes)
      : device(machine, std::move(changes)) {
    machine.Map(kBase, 0x100, &device);
  }
  uint32_t Level() { return machine.Read(kBase + kLevel, 32); }
  Nanos Now() { return machine.clock().Now(); }

  // The level until it is non-zero, giving up once the counter says `timeout`
  // has passed; between the polls, a read and a write that change nothing.
  // Returns whether it saw the level.
  bool WaitWithTimeout(Nanos timeout) {
    const uint64_t start = machine.ReadCounter(kSiteA);
    for (;;) {
      machine.Read(kBase + kSteady, 32);
      machine.Write(kBase + kClear, 32, 0);
      if (Level() != 0) {
        return true;
      }
      polls++;
      if (machine.ReadCounter(kSiteB) - start >= timeout) {
        return false;
      }
    }
  }

  Machine machine;
  ScriptedDevice device;
  int polls = 0;
};

// A change anywhere from a microsecond to seconds away is seen at the first
// read after it: the processor idles up to it, never past it.
TEST(MachineTest, ASpinSeesEachChangeAtTheFirstReadAfterIt) {
  const Nanos changes[] = {
      kMicrosecond, 150 * kMicrosecond, kSpinIdle + 1, 5 * kMillisecond, 300 * kMillisecond,
  };
  for (Nanos at : changes) {
    SCOPED_TRACE(at);
    Rig rig({{at, 1}});
    ASSERT_TRUE(rig.WaitWithTimeout(kSecond));
    EXPECT_GE(rig.Now(), at);
    EXPECT_LE(rig.Now(), at + kPoll);
    EXPECT_LT(rig.polls, 2000);
  }
}

// A pulse far away and shorter than one step of idling is still seen: after
// idling the spin reads every register again before it idles on.
TEST(MachineTest, ASpinSeesAPulseBetweenTwoOfItsReads) {
  for (Nanos offset = 0; offset < kSpinIdle; offset += 7 * kMicrosecond + 30) {
    SCOPED_TRACE(offset);
    const Nanos at = 10 * kMillisecond + offset;
    Rig rig({{at, 1}, {at + kPoll, 0}});
    ASSERT_TRUE(rig.WaitWithTimeout(kSecond));
    EXPECT_GE(rig.Now(), at);
    EXPECT_LT(rig.Now(), at + kPoll);
  }
}

// On a device that never changes, a time-out of any length fires within 1 %
// (or an access) of its target, and a long one after a few thousand polls.
TEST(MachineTest, ACounterTimeOutOnAStuckDeviceFiresWithinOnePercent) {
  const Nanos timeouts[] = {10 * kMicrosecond, kMillisecond, 100 * kMillisecond, 500 * kMillisecond,
                            5 * kSecond};
  for (Nanos timeout : timeouts) {
    SCOPED_TRACE(timeout);
    Rig rig({});
    ASSERT_FALSE(rig.WaitWithTimeout(timeout));
    EXPECT_GE(rig.Now(), timeout);
    // One poll past the target at most, or 1 %.
    EXPECT_LE(rig.Now(), timeout + std::max(timeout / 100, kPoll));
    EXPECT_LT(rig.polls, 5000);
  }
}

// A time-out begun while a spin is already old (a retry, with nothing changed
// since the last one) is measured from its own start, not the spin's.
TEST(MachineTest, ATimeOutBegunInAnOldSpinFiresWithinOnePercent) {
  Rig rig({});
  ASSERT_FALSE(rig.WaitWithTimeout(2 * kSecond));
  ASSERT_EQ(rig.Level(), 0u); // the retry looks once more before it starts timing
  const Nanos start = rig.Now();
  const Nanos timeout = 30 * kMillisecond;
  ASSERT_FALSE(rig.WaitWithTimeout(timeout));
  EXPECT_GE(rig.Now() - start, timeout);
  EXPECT_LE(rig.Now() - start, timeout + timeout / 100);
}

// With a change due beyond it, a time-out of 100 kSpinIdle or more still fires
// within 1 %: no single step of idling is longer than that.
TEST(MachineTest, ACounterTimeOutBeforeADueChangeFiresWithinOnePercent) {
  const Nanos timeout = 100 * kSpinIdle;
  Rig rig({{timeout + kSpinIdle / 2, 1}});
  ASSERT_FALSE(rig.WaitWithTimeout(timeout));
  EXPECT_GE(rig.Now(), timeout);
  EXPECT_LE(rig.Now(), timeout + timeout / 100);
}

// What ends a spin, so that the processor runs every poll at its own pace:
// a read that takes something away, a write that does something, and a delay
// (served, or two counter reads in a row), which makes a loop that counts its
// polls keep its count's time.
TEST(MachineTest, ReadsAndWritesWithAnEffectAndDelaysEndTheSpin) {
  struct Case {
    const char *what;
    void (*between)(Machine &);
    Nanos perPoll; // its cost, beside the level's read
  };
  const Case cases[] = {
      {"a read that pops", [](Machine &m) { m.Read(kBase + kPop, 32); }, kMmioAccessCost},
      {"a write that acts", [](Machine &m) { m.Write(kBase + kKick, 32, 1); }, kMmioAccessCost},
      {"a served delay", [](Machine &m) { m.Delay(10); }, 10 * kMicrosecond},
      {"a counter loop",
       [](Machine &m) {
         m.ReadCounter(kSiteA);
         m.ReadCounter(kSiteB);
       },
       2 * kCounterReadCost},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Nanos at = 3 * kMillisecond;
    Rig rig({{at, 1}});
    uint64_t count = 0;
    while (rig.Level() == 0) {
      c.between(rig.machine);
      count++;
    }
    // Every poll at its own pace: each read before the change saw nothing.
    const Nanos poll = c.perPoll + kMmioAccessCost;
    EXPECT_EQ(count, (at - kMmioAccessCost + poll - 1) / poll);
  }
}

// A stall: the processor runs nothing of the image for its length, and the
// device goes on meanwhile, brought up to each of its changes in order; the
// access it came before then finds the device as it is.
TEST(MachineTest, AStallBeforeAnAccessPassesItsTimeThroughTheWakeUps) {
  Rig rig({{kMicrosecond, 1}, {3 * kMicrosecond, 2}, {8 * kMicrosecond, 3}});
  rig.device.synced.clear();
  StallPoint point;
  point.access = 2;
  point.length = 5 * kMicrosecond;
  rig.machine.ArmStall(point);

  EXPECT_EQ(rig.Level(), 0u);
  EXPECT_EQ(rig.Level(), 2u);

  EXPECT_EQ(rig.device.synced, (std::vector<Nanos>{kMicrosecond, 3 * kMicrosecond}));
  EXPECT_EQ(rig.Now(), 2 * kMmioAccessCost + point.length);
  const std::vector<Event> stalls = rig.machine.trace().OfKind("stall");
  ASSERT_EQ(stalls.size(), 1u);
  EXPECT_EQ(Trace::Line(stalls[0]),
            R"({"t":100,"ev":"stall","us":5,"access":2,"op":"r","addr":"0x10000000"})");
  // Once made, or once disarmed, a stall is gone.
  rig.machine.ArmStall(point);
  rig.machine.DisarmStall();
  rig.Level();
  rig.Level();
  EXPECT_EQ(rig.machine.trace().OfKind("stall").size(), 1u);
}

// A stall at a state comes at the first access made while the state holds
// for the given time: it must have ended and come about again in between.
TEST(MachineTest, AStallAtAStateComesAtTheFirstAccessOfItsOccurrence) {
  Rig rig({{2 * kMicrosecond, 1}, {4 * kMicrosecond, 0}, {6 * kMicrosecond, 1}});
  StallPoint point;
  point.condition = [&rig] { return rig.device.Read(kLevel, 32) != 0; };
  point.conditionName = "level";
  point.occurrence = 2;
  point.length = kMillisecond;
  rig.machine.ArmStall(point);

  uint64_t accesses = 0;
  while (rig.machine.trace().OfKind("stall").empty()) {
    rig.machine.Delay(1);
    rig.Level();
    accesses++;
  }

  const Event stall = rig.machine.trace().OfKind("stall")[0];
  EXPECT_EQ(stall["access"], accesses);
  EXPECT_EQ(stall["when"], "level");
  EXPECT_GE(stall["t"].get<Nanos>(), 6 * kMicrosecond);
  EXPECT_LT(stall["t"].get<Nanos>(), 7 * kMicrosecond + kMmioAccessCost);
  EXPECT_EQ(rig.Now(), stall["t"].get<Nanos>() + point.length + kMmioAccessCost);
}

} // namespace
} // namespace vb
