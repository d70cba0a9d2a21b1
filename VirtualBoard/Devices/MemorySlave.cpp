// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Devices/MemorySlave.h"

namespace vb {

bool MemorySlave::Start(bool read) {
  if (nackAddress) {
    return false;
  }
  // Only a write start resets the pointer state, so its first byte sets the pointer; a read start
  // keeps the pointer and reads on from it.
  if (!read) {
    pointerSet_ = false;
    written_ = 0;
  }
  return true;
}

bool MemorySlave::Write(uint8_t byte) {
  // written_ counts accepted bytes, so nackDataByte 0 refuses the pointer byte.
  if (nackDataByte && *nackDataByte == written_) {
    return false; // refused: neither the pointer nor the memory takes it
  }
  written_++;
  if (!pointerSet_) {
    pointer_ = byte;
    pointerSet_ = true;
  } else {
    // pointer_ is uint8_t, so it wraps from 255 to 0 within the 256-byte memory.
    memory[pointer_++] = byte;
  }
  return true;
}

uint8_t MemorySlave::Read() {
  return memory[pointer_++];
}

void MemorySlave::Stop() {}

Nanos MemorySlave::StretchBefore(bool) {
  return stretch;
}

} // namespace vb
