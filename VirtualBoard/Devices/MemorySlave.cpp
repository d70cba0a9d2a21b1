// STUB: replaced by the memory slave.
#include "Devices/MemorySlave.h"

namespace vb {

bool MemorySlave::Start(bool) {
  return !nackAddress;
}
bool MemorySlave::Write(uint8_t) {
  return true;
}
uint8_t MemorySlave::Read() {
  return 0xFF;
}
void MemorySlave::Stop() {}
Nanos MemorySlave::StretchBefore(bool) {
  return stretch;
}

} // namespace vb
