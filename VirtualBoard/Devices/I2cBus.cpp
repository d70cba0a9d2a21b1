// STUB: replaced by the bus model.
#include "Devices/I2cBus.h"

namespace vb {

I2cBus::I2cBus(Machine &machine, int controller) : machine_(machine), controller_(controller) {}
void I2cBus::Attach(uint8_t address, I2cSlave *slave) {
  slaves_[address] = slave;
}
I2cSlave *I2cBus::SlaveAt(uint8_t address) const {
  auto it = slaves_.find(address);
  return it == slaves_.end() ? nullptr : it->second;
}
void I2cBus::StartCondition(Nanos, Nanos, bool) {}
void I2cBus::AddressByte(Nanos, Nanos, uint8_t, bool, bool) {}
void I2cBus::DataByte(Nanos, Nanos, uint8_t, bool, bool, Nanos) {}
void I2cBus::StopCondition(Nanos, Nanos) {}

} // namespace vb
