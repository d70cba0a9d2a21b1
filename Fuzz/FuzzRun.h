// SPDX-License-Identifier: BSD-2-Clause-Patent
// Runs a decoded program on a fresh board booted from the one image the
// harness loaded, and checks after every step what must always hold: no
// `fault` event (a broken TPL, pool or boot-service rule, the EC bus
// controller left busy, with HOLD set or with bytes in its FIFOs, a write
// outside the caller's buffers), no halt (an assertion's dead loop or the
// watchdog's virtual-time budget: a hang), every pool buffer of a finished
// command given back, and for each command what its caller may rely on. The
// trace only counts its events meanwhile: what the checks read. A broken rule
// prints the reason, runs the program again with every event kept (the same
// program makes the same trace), prints the reason and the end of the trace,
// then aborts, which libFuzzer reports as a crash and keeps the input of. With
// EC_FUZZ_TRACE set in the environment every event is kept and the whole trace
// goes to standard error, for reading what an input does.
#pragma once

#include "FuzzProgram.h"

#include "Core/Trace.h"
#include "Image/DriverImage.h"

#include <vector>

namespace vb::fuzz {

// Loads the image next to the program (or $EC_IMAGE) once, at start-up: its
// code and coverage tables stay where they are; each board resets it.
void LoadImageOnce();

void RunChecked(const Program &program);
// The same on `image` (reset for the run), every register access traced; the
// run's events. Seeds run this way on both kinds of image must agree.
std::vector<Event> RunChecked(const Program &program, DriverImage &image);

} // namespace vb::fuzz
