// The I2C bus of one controller: slaves attached by 7-bit address, the record
// of each transaction (one `i2c` event from start to stop), and the waveform.
#pragma once

#include "Core/Machine.h"
#include "Devices/I2cSlave.h"

#include <map>
#include <memory>
#include <vector>

namespace vb {

class VcdWriter;

class I2cBus {
public:
  I2cBus(Machine &machine, int controller);
  void Attach(uint8_t address, I2cSlave *slave);
  I2cSlave *SlaveAt(uint8_t address) const;

  // Conditions and bytes as the controller drives them, each at the time it
  // happens on the wire (`at`), for the transaction record and the waveform.
  // scl_period is the SCL period in ns at the controller's dividers.
  void StartCondition(Nanos at, Nanos scl_period, bool repeated);
  void AddressByte(Nanos at, Nanos scl_period, uint8_t address, bool read, bool ack);
  void DataByte(Nanos at, Nanos scl_period, uint8_t byte, bool read, bool ack, Nanos stretch = 0);
  void StopCondition(Nanos at, Nanos scl_period);

  // Bus waveform written while the board runs (nullptr: none).
  void SetWaveform(VcdWriter *vcd) { vcd_ = vcd; }

private:
  Machine &machine_;
  int controller_;
  std::map<uint8_t, I2cSlave *> slaves_;
  VcdWriter *vcd_ = nullptr;
  // transaction being recorded...
};

} // namespace vb
