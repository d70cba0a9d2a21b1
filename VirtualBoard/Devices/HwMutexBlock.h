// SPDX-License-Identifier: BSD-2-Clause-Patent
// The hardware mutex block at 0x06510000: mutex n (0..254) is a byte register
// at +0x900 + 4n. It reads 0 while free and the holder's value while held; a
// non-zero write to a free mutex takes it, the holder's own value frees it, any
// other write changes nothing. Every access of the image is a `mutex` event.
//
// Other processor domains follow the same protocol. One that wants a held
// mutex takes it the moment it is freed; one that was given a time gives the
// mutex back that long after taking it. Their moves are `model` events. An
// access that is not a byte access to a mutex register is reported as misuse.
#pragma once

#include "Core/Device.h"
#include "Core/Machine.h"

#include <array>
#include <optional>
#include <vector>

namespace vb {

constexpr uint64_t kHwMutexBase = 0x06510000;
constexpr uint64_t kHwMutexSize = 0x1000;
constexpr uint64_t kHwMutexFirst = 0x900;
constexpr unsigned kHwMutexCount = 255;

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
  // Other domains' releases up to now, and their takes that follow; a wake-up
  // at the next release puts it in the trace at its own time.
  void Sync() override;

private:
  struct OtherDomain {
    uint8_t id;
    uint8_t value;
    std::optional<Nanos> holdFor;
    std::optional<Nanos> releaseAt; // set once it holds the mutex
  };
  // The mutex number of a register offset; nullopt (and a report) otherwise.
  std::optional<uint8_t> MutexAt(uint64_t offset, unsigned width, const char *access);
  // The `mutex` event of a read or write of mutex `id`.
  void Traced(uint8_t id, const char *op, uint8_t value);
  void Freed(uint8_t id, Nanos at);

  Machine &machine_;
  std::array<uint8_t, kHwMutexCount> holder_{};
  std::vector<OtherDomain> others_;
};

} // namespace vb
