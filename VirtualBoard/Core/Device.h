// SPDX-License-Identifier: BSD-2-Clause-Patent
// A device that answers register accesses in the address map. Models advance
// their own state lazily, to the clock's time: on each access, and at the
// wake-up each asks the machine for (Machine::Wake) at the next time its
// registers or wires change by themselves.
#pragma once

#include "Clock.h"
#include "Hex.h"

#include <cstdint>
#include <string>

namespace vb {

// How a model's report names an offset that it answers with no register of
// its own: one where the IP has a register the model does not model
// ("IMSC (0x038): not modelled"; `ipRegister` names it), or one where the IP
// has none ("offset 0x00C, where there is no register"; `ipRegister` nullptr).
inline std::string OffsetWithoutModel(uint64_t offset, const char *ipRegister) {
  if (ipRegister != nullptr) {
    return std::string(ipRegister) + " (" + Hex(offset, 3) + "): not modelled";
  }
  return "offset " + Hex(offset, 3) + ", where there is no register";
}

class MmioDevice {
public:
  virtual ~MmioDevice() = default;
  virtual std::string Name() const = 0;
  // Width is 8 or 32; offset is from the device's base.
  virtual uint32_t Read(uint64_t offset, unsigned width) = 0;
  virtual void Write(uint64_t offset, unsigned width, uint32_t value) = 0;
  // Brings the model up to the clock's time: what happened on its wires up to
  // now is done and in the trace. A device that asks for wake-ups asks for the
  // next one here.
  virtual void Sync() {}

  // What the machine needs to let a processor that spins on the device idle
  // up to the device's wake-up (docs/VirtualTime.md). A device that says
  // nothing is never idled on.
  //
  // Whether reading this register changes nothing at all: no state, no FIFO,
  // no trace event. Only such reads make up a spin.
  virtual bool ReadChangesNothing(uint64_t /*offset*/, unsigned /*width*/) const { return false; }
  // Whether this write, now, would change nothing (a write-one-to-clear
  // register written with none of its set bits); such a write leaves a spin
  // going.
  virtual bool WriteChangesNothing(uint64_t /*offset*/, unsigned /*width*/, uint32_t /*value*/) {
    return false;
  }
};

} // namespace vb
