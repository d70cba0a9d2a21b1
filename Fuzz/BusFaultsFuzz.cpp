// SPDX-License-Identifier: BSD-2-Clause-Patent
// Fuzzes injected controller and bus faults between well-formed commands, the processor stalled at
// a point of a command, the hardware mutex taken by another domain, before and after
// ExitBootServices.
#include "FuzzProgram.h"
#include "FuzzRun.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  vb::fuzz::LoadImageOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vb::fuzz::RunChecked(vb::fuzz::Decode(data, size, vb::fuzz::kBusFaults));
  return 0;
}
