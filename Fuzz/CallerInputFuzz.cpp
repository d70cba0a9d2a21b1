// SPDX-License-Identifier: BSD-2-Clause-Patent
// Fuzzes what a caller passes: any command code, input bytes, NULL pointers and output room, before
// and after ExitBootServices, with a healthy EC.
#include "FuzzProgram.h"
#include "FuzzRun.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  vb::fuzz::LoadImageOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vb::fuzz::RunChecked(vb::fuzz::Decode(data, size, vb::fuzz::kCallerInput));
  return 0;
}
