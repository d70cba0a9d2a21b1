// STUB: replaced by the hardware mutex model.
#include "Devices/HwMutexBlock.h"

namespace vb {

HwMutexBlock::HwMutexBlock(Machine &) {}
uint32_t HwMutexBlock::Read(uint64_t, unsigned) {
  return 0;
}
void HwMutexBlock::Write(uint64_t, unsigned, uint32_t) {}
void HwMutexBlock::TakeByOtherDomain(uint8_t, uint8_t, std::optional<Nanos>) {}
uint8_t HwMutexBlock::Holder(uint8_t) {
  return 0;
}

} // namespace vb
