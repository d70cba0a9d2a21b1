// A device that answers register accesses in the address map. Models advance
// their own state lazily, to the clock's time, on each access and at the
// wake-ups they ask the machine for (Machine::Wake).
#pragma once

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
  // Brings the model up to the clock's time: what happened on its wires up to
  // now is done and in the trace.
  virtual void Sync() {}
};

} // namespace vb
