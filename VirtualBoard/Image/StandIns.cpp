// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Image/StandIns.h"

namespace vb {

// A function-local static, built on the first call, so every caller shares one vector.
const std::vector<StandIn> &StandIns() {
  static const std::vector<StandIn> standIns = {
      {"CpuPause", 0,
       [](Machine &machine, const Word *) -> Word {
         machine.Pause();
         return 0;
       }},
      {"CpuBreakpoint", 0, [](Machine &machine, const Word *) -> Word { machine.Breakpoint(); }},
      {"MicroSecondDelay", 1,
       [](Machine &machine, const Word *arguments) -> Word {
         // MicroSecondDelay returns its argument in X0 after the machine's delay.
         machine.Delay(arguments[0]);
         return arguments[0];
       },
       true},
  };
  return standIns;
}

} // namespace vb
