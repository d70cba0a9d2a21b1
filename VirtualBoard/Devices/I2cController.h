// Model of one I2C host controller (register-compatible with the Cadence
// controller), input clock 200 MHz, registers at 0x04010000 + n x 0x10000.
// Written from the device's documented register behaviour; misuse is reported
// as `model` events.
#pragma once

#include "Core/Device.h"
#include "Core/Machine.h"
#include "Devices/I2cBus.h"
#include "Devices/I2cFault.h"

namespace vb {

constexpr uint64_t kI2cBase = 0x04010000;
constexpr uint64_t kI2cStride = 0x10000;
constexpr uint64_t kI2cInputClockHz = 200000000;

class I2cController : public MmioDevice {
public:
  I2cController(Machine &machine, int index, I2cBus &bus);
  std::string Name() const override; // "i2c<n>"
  uint32_t Read(uint64_t offset, unsigned width) override;
  void Write(uint64_t offset, unsigned width, uint32_t value) override;

  // The next transfer meets this fault.
  void InjectFault(const I2cFault &fault);

  // For checks after a step: no transfer in progress, HOLD clear, FIFOs empty.
  bool Idle() const;
  bool HoldSet() const;
  bool FifosEmpty() const;
};

} // namespace vb
