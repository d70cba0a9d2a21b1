// SPDX-License-Identifier: BSD-2-Clause-Patent
// A stall of the processor that a scenario arms for the next EC command: at
// a point of the command, the processor runs none of the image's code for a
// while, as when a timer handler, a secure-world excursion or another
// driver's notification at a higher level interrupts it, while the devices,
// the EC and the other processor domains go on.
#pragma once

#include "Core/Clock.h"

#include <cstdint>

namespace vb {

struct ProcessorStall {
  enum class Trigger {
    Access,     // before the command's `count`-th register access
    BusHeld,    // before the first access at the `count`-th time the EC bus
                // controller holds the bus itself (BusHeldByMaster)
    RxFifoFull, // the same, at the `count`-th time its receive FIFO is full
  };
  Trigger trigger = Trigger::Access;
  uint64_t count = 1;
  Nanos length = 0;
};

// How scenarios and the trace name the state triggers: "bus_held",
// "rx_fifo_full"; "" for Access.
inline const char *StallTriggerName(ProcessorStall::Trigger trigger) {
  switch (trigger) {
  case ProcessorStall::Trigger::BusHeld:
    return "bus_held";
  case ProcessorStall::Trigger::RxFifoFull:
    return "rx_fifo_full";
  case ProcessorStall::Trigger::Access:
    break;
  }
  return "";
}

} // namespace vb
