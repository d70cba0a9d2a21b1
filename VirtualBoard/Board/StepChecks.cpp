// SPDX-License-Identifier: BSD-2-Clause-Patent
// What the board does when a step or the run ends: it lets the devices finish
// what needs no more software, and checks the invariants that every step must
// leave behind, each broken one a `fault` event.
#include "Board/BoardParts.h"

#include <string>

namespace vb {

void Board::Settle() {
  Parts &p = *parts_;
  // A stop the step's last register write started may still be on the wire:
  // its transaction belongs to this step.
  for (auto &controller : p.controllers) {
    controller->Settle();
  }
  // So does the text the console still holds.
  p.uart.Settle();
}

void Board::AfterStep() {
  Parts &p = *parts_;
  Settle();
  p.firmware.EmitPool();
  if (halted()) {
    return; // left mid-way by the halt, not by the step's end
  }
  if (p.firmware.CurrentTpl() != TPL_APPLICATION) {
    p.Fault("TPL left at " + std::to_string(p.firmware.CurrentTpl()) +
            " after the step, not TPL_APPLICATION");
  }
  I2cController &bus = *p.controllers[kEcController];
  if (!bus.Idle() || bus.HoldSet()) {
    p.Fault("I2C controller 6 left busy or with HOLD set after the step");
  } else if (!bus.FifosEmptyOfSoftwareBytes()) {
    p.Fault("I2C controller 6 left with bytes in its FIFOs after the step");
  }
}

void Board::End() {
  Parts &p = *parts_;
  Settle();
  p.uart.EndRun();
  p.ec.EndRun();
  // The EC's state is put together only for a trace that keeps its events.
  if (trace().OnlyCounted("end")) {
    return;
  }
  trace().Emit("end", {{"pool_outstanding", p.firmware.PoolOutstanding()}, {"ec", p.ec.State()}});
}

} // namespace vb
