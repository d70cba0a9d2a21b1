// SPDX-License-Identifier: BSD-2-Clause-Patent
// Fuzzes the bytes the EC sends back: raw frames of any length and content, bad checksums, statuses
// and lengths, NACKs and clock stretches, for a run of well-formed commands.
#include "FuzzProgram.h"
#include "FuzzRun.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  vb::fuzz::LoadImageOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vb::fuzz::RunChecked(vb::fuzz::Decode(data, size, vb::fuzz::kEcAnswers));
  return 0;
}
