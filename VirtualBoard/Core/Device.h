// A device that answers register accesses in the address map. Models advance
// their own state lazily, to the clock's time, on each access.
#pragma once

#include "Clock.h"

#include <cstdint>
#include <string>

namespace vb {

class MmioDevice {
public:
  virtual ~MmioDevice() = default;
  // Name used in `model` events ("pl011", "i2c6", "hwmutex").
  virtual std::string Name() const = 0;
  // Width is 8 or 32; offset is from the device's base.
  virtual uint32_t Read(uint64_t offset, unsigned width) = 0;
  virtual void Write(uint64_t offset, unsigned width, uint32_t value) = 0;

  // What the machine needs to let a processor that spins on the device idle
  // (docs/VirtualTime.md). A device that says nothing is never idled on.
  //
  // When the device's registers can next change without an access (a byte
  // ending on the wire, a character leaving the UART), once it is brought up
  // to the clock's time; kNever while only an access can change them.
  virtual Nanos NextChange() { return kNever; }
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
