// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Platform/ResetProtocol.h"

#include "Core/Hex.h"

namespace vb {

// Puts the two static entry points into the interface table and registers them as host functions.
// Each entry finds the active instance, traces a `reset` event with the number in hex when there
// is one, and returns EFI_SUCCESS.
ResetProtocol::ResetProtocol(Machine &machine, FirmwareCore &firmware)
    : ActiveInstance(firmware),
      machine_(machine), interface_{&ResetProtocol::Assert, &ResetProtocol::Deassert} {
  machine.hostFunctions().Add(interface_.Assert, interface_.Deassert);
}

EFI_STATUS EFIAPI ResetProtocol::Assert(UINT32 ResetNumber) {
  if (ResetProtocol *self = Active()) {
    self->machine_.trace().Emit("reset", {{"n", Hex(ResetNumber, 4)}, {"op", "assert"}});
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ResetProtocol::Deassert(UINT32 ResetNumber) {
  if (ResetProtocol *self = Active()) {
    self->machine_.trace().Emit("reset", {{"n", Hex(ResetNumber, 4)}});
  }
  return EFI_SUCCESS;
}

} // namespace vb
