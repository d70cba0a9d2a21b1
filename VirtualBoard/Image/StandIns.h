// SPDX-License-Identifier: BSD-2-Clause-Patent
// The image's functions that the board runs in their place when the emulated
// processor enters them, found by their names in the linker map: the
// processor hints reach the machine as the host build's seam hands them over
// (a pause costs time and counts toward a dead loop, a breakpoint halts), and
// so do its delays (exactly the time asked) unless the image's own counter
// loop is to run. The
// processor enters the function, the board runs the stand-in with the
// arguments in X0..X7, and the function returns its result in X0.
#pragma once

#include "Core/CallWords.h"
#include "Core/Machine.h"

#include <vector>

namespace vb {

struct StandIn {
  const char *symbol;
  size_t arguments; // how many of X0..X7 `run` reads
  Word (*run)(Machine &machine, const Word *arguments);
  bool delay = false; // MicroSecondDelay: only when the board serves delays
};

const std::vector<StandIn> &StandIns();

} // namespace vb
