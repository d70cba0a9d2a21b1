// SPDX-License-Identifier: BSD-2-Clause-Patent
// The platform's clock protocol: Enable turns a clock on (`clock` {n}),
// Disable turns it off (`clock` {n, op: "disable"}). Both always succeed.
#pragma once

#include "Core/Machine.h"
#include "Platform/ActiveInstance.h"

#include <Protocol/Clock.h>

namespace vb {

class ClockProtocol : public ActiveInstance<ClockProtocol> {
public:
  ClockProtocol(Machine &machine, FirmwareCore &firmware);
  CLOCK_PROTOCOL *Interface() { return &interface_; }

private:
  static EFI_STATUS EFIAPI Enable(UINT32 ClockNumber);
  static EFI_STATUS EFIAPI Disable(UINT32 ClockNumber);

  Machine &machine_;
  CLOCK_PROTOCOL interface_;
};

} // namespace vb
