// The hardware mutex block at 0x06510000: mutex n (0..254) is a byte register
// at +0x900 + 4n. It reads 0 while free and the holder's value while held; a
// non-zero write to a free mutex takes it, the holder's own value frees it, any
// other write changes nothing. Every access of the image is a `mutex` event.
#pragma once

#include "Core/Device.h"
#include "Core/Machine.h"

#include <optional>

namespace vb {

constexpr uint64_t kHwMutexBase = 0x06510000;
constexpr uint64_t kHwMutexSize = 0x1000;

class HwMutexBlock : public MmioDevice {
public:
  explicit HwMutexBlock(Machine &machine);
  std::string Name() const override { return "hwmutex"; }
  uint32_t Read(uint64_t offset, unsigned width) override;
  void Write(uint64_t offset, unsigned width, uint32_t value) override;

  // Another processor domain takes mutex `id` with `value` now (if it is free,
  // or as soon as it is freed) and, with a time, gives it back that long after
  // taking it.
  void TakeByOtherDomain(uint8_t id, uint8_t value, std::optional<Nanos> hold_for);
  uint8_t Holder(uint8_t id); // 0 when free
};

} // namespace vb
