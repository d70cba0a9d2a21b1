// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Platform/ClockProtocol.h"

#include "Core/Hex.h"

namespace vb {

// Enable and Disable are static and take no interface pointer. They find this object through
// Active(), which works because the base constructor registers it for `firmware`.
ClockProtocol::ClockProtocol(Machine &machine, FirmwareCore &firmware)
    : ActiveInstance(firmware),
      machine_(machine), interface_{&ClockProtocol::Enable, &ClockProtocol::Disable} {
  machine.hostFunctions().Add(interface_.Enable, interface_.Disable);
}

EFI_STATUS EFIAPI ClockProtocol::Enable(UINT32 ClockNumber) {
  // Without a registered instance the call still succeeds, only with no trace event.
  if (ClockProtocol *self = Active()) {
    self->machine_.trace().Emit("clock", {{"n", Hex(ClockNumber, 4)}});
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ClockProtocol::Disable(UINT32 ClockNumber) {
  if (ClockProtocol *self = Active()) {
    self->machine_.trace().Emit("clock", {{"n", Hex(ClockNumber, 4)}, {"op", "disable"}});
  }
  return EFI_SUCCESS;
}

} // namespace vb
