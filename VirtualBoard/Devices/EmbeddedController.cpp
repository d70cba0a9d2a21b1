// STUB: replaced by the EC model.
#include "Devices/EmbeddedController.h"

namespace vb {

EmbeddedController::EmbeddedController(Machine &, const EcConfig &) {}
bool EmbeddedController::Start(bool) {
  return true;
}
bool EmbeddedController::Write(uint8_t) {
  return true;
}
uint8_t EmbeddedController::Read() {
  return 0xFF;
}
void EmbeddedController::Stop() {}
Nanos EmbeddedController::StretchBefore(bool) {
  return 0;
}
void EmbeddedController::Script(const std::vector<EcAnswer> &) {}
nlohmann::ordered_json EmbeddedController::State() const {
  return nlohmann::ordered_json::object();
}
uint8_t EmbeddedController::Gpio(uint8_t) const {
  return 0;
}
std::vector<uint8_t> EmbeddedController::Region(uint8_t, uint32_t, size_t length) const {
  return std::vector<uint8_t>(length, 0);
}
const char *EcCommandName(uint16_t) {
  return "";
}

} // namespace vb
