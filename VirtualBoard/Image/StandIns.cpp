#include "Image/StandIns.h"

namespace vb {

const std::vector<StandIn> &StandIns() {
  static const std::vector<StandIn> standIns = {
      {"CpuPause",
       [](Machine &machine, const Word *) -> Word {
         machine.Pause();
         return 0;
       }},
      {"CpuBreakpoint", [](Machine &machine, const Word *) -> Word { machine.Breakpoint(); }},
  };
  return standIns;
}

} // namespace vb
