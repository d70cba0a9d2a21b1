// SPDX-License-Identifier: BSD-2-Clause-Patent
// The hardware mutex block: byte registers that any domain takes by writing
// its value and frees by writing it again.
#include "Devices/HwMutexBlock.h"

#include <gtest/gtest.h>

namespace vb {
namespace {

struct MutexRig {
  Machine machine;
  HwMutexBlock block{machine};

  static uint64_t Offset(unsigned id) { return kHwMutexFirst + 4 * id; }
  uint8_t Get(unsigned id) { return static_cast<uint8_t>(block.Read(Offset(id), 8)); }
  void Set(unsigned id, uint8_t value) { block.Write(Offset(id), 8, value); }
  void After(Nanos delay) { machine.AdvanceTo(machine.clock().Now() + delay); }
};

TEST(HwMutex, WritesTakeAndFreeOnlyAsTheHolderAllows) {
  struct Step {
    uint8_t write;
    uint8_t reads; // afterwards
  };
  const Step steps[] = {
      {0x00, 0x00}, // zero does not take a free mutex
      {0x05, 0x05}, // a free mutex is taken
      {0x07, 0x05}, // another value changes nothing
      {0x00, 0x05}, // nor does zero
      {0x05, 0x00}, // the holder's value frees it
      {0x07, 0x07}, // and now the other value takes it
  };
  for (unsigned id : {0u, 17u, 254u}) {
    MutexRig rig;
    for (const Step &step : steps) {
      rig.Set(id, step.write);
      EXPECT_EQ(rig.Get(id), step.reads) << "mutex " << id << " after writing " << +step.write;
    }
    EXPECT_EQ(rig.Get(id == 0 ? 1 : 0), 0) << "the others stay free";
  }
}

TEST(HwMutex, EveryAccessIsAnEvent) {
  MutexRig rig;
  rig.Set(3, 0x21);
  rig.Get(3);
  auto events = rig.machine.trace().OfKind("mutex");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["id"], 3);
  EXPECT_EQ(events[0]["op"], "w");
  EXPECT_EQ(events[0]["value"], "0x21");
  EXPECT_EQ(events[1]["op"], "r");
  EXPECT_EQ(events[1]["value"], "0x21");
  EXPECT_EQ(rig.block.Holder(3), 0x21);
  EXPECT_EQ(rig.machine.trace().OfKind("mutex").size(), 2u) << "Holder() is not an image access";
}

TEST(HwMutex, AnotherDomainHoldsForItsTimeThenGivesBack) {
  MutexRig rig;
  rig.block.TakeByOtherDomain(9, 0x44, 100 * kMicrosecond);
  EXPECT_EQ(rig.Get(9), 0x44);
  rig.Set(9, 0x11); // our attempt while it holds
  rig.After(100 * kMicrosecond - 1);
  EXPECT_EQ(rig.Get(9), 0x44);
  rig.After(1);
  EXPECT_EQ(rig.Get(9), 0x00);
  rig.Set(9, 0x11);
  EXPECT_EQ(rig.Get(9), 0x11);
}

TEST(HwMutex, AnotherDomainWaitingTakesTheMutexWhenFreed) {
  MutexRig rig;
  rig.Set(4, 0x11);
  rig.block.TakeByOtherDomain(4, 0x22, 50 * kMicrosecond);
  EXPECT_EQ(rig.Get(4), 0x11) << "it waits for us";
  rig.After(kMillisecond);
  rig.Set(4, 0x11); // we give it back
  EXPECT_EQ(rig.Get(4), 0x22) << "taken at once";
  rig.After(50 * kMicrosecond);
  EXPECT_EQ(rig.Get(4), 0x00) << "held for its time from when it took it";

  rig.block.TakeByOtherDomain(5, 0x33, std::nullopt);
  rig.After(kSecond);
  EXPECT_EQ(rig.Get(5), 0x33) << "without a time it keeps the mutex";
}

TEST(HwMutex, AccessesOutsideTheMutexRegistersAreReported) {
  struct Case {
    uint64_t offset;
    unsigned width;
    const char *report;
  };
  const Case cases[] = {
      {0x8FC, 8, "offset 0x8FC, which is not a mutex register"},
      {0x901, 8, "offset 0x901, which is not a mutex register"},
      {kHwMutexFirst + 4 * 255, 8, "which is not a mutex register"},
      {kHwMutexFirst + 8, 32, "32-bit read of mutex 2"},
  };
  for (const Case &c : cases) {
    MutexRig rig;
    rig.block.Read(c.offset, c.width);
    auto reports = rig.machine.trace().OfKind("model");
    ASSERT_EQ(reports.size(), 1u) << c.report;
    EXPECT_NE(reports[0]["what"].get<std::string>().find(c.report), std::string::npos)
        << reports[0]["what"];
  }
}

} // namespace
} // namespace vb
