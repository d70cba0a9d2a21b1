// SPDX-License-Identifier: BSD-2-Clause-Patent
// The platform's reset protocol: Deassert, its second function, takes a block
// out of reset (`reset` {n}); Assert puts it in (`reset` {n, op: "assert"}).
// Both always succeed.
#pragma once

#include "Core/Machine.h"
#include "Platform/ActiveInstance.h"

#include <Protocol/TeldraReset.h>

namespace vb {

class ResetProtocol : public ActiveInstance<ResetProtocol> {
public:
  ResetProtocol(Machine &machine, FirmwareCore &firmware);
  RESET_PROTOCOL *Interface() { return &interface_; }

private:
  static EFI_STATUS EFIAPI Assert(UINT32 ResetNumber);
  static EFI_STATUS EFIAPI Deassert(UINT32 ResetNumber);

  Machine &machine_;
  RESET_PROTOCOL interface_;
};

} // namespace vb
