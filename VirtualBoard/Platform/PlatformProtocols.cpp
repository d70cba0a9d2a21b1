// STUB: replaced by the platform's protocols.
#include "Platform/PlatformProtocols.h"

namespace vb {

struct PlatformProtocols::State {};
PlatformProtocols::PlatformProtocols(Machine &, FirmwareCore &, const BoardConfig &)
    : state_(std::make_unique<State>()) {}
PlatformProtocols::~PlatformProtocols() = default;
void PlatformProtocols::InstallAtPowerOn() {}
bool PlatformProtocols::Install(const std::string &) {
  return false;
}
bool PlatformProtocols::PcdEcBusInitialized() const {
  return false;
}

} // namespace vb
