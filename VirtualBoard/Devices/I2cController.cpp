// STUB: replaced by the controller model.
#include "Devices/I2cController.h"

namespace vb {

I2cController::I2cController(Machine &, int, I2cBus &) {}
std::string I2cController::Name() const {
  return "i2c";
}
uint32_t I2cController::Read(uint64_t, unsigned) {
  return 0;
}
void I2cController::Write(uint64_t, unsigned, uint32_t) {}
void I2cController::InjectFault(const I2cFault &) {}
bool I2cController::Idle() const {
  return true;
}
bool I2cController::HoldSet() const {
  return false;
}
bool I2cController::FifosEmpty() const {
  return true;
}

} // namespace vb
