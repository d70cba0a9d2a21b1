// SPDX-License-Identifier: BSD-2-Clause-Patent
// A small I2C memory device for testing the transfer engine on its own: a
// write sets the address pointer from its first byte and stores the rest; a
// read returns bytes from the pointer on. It can be told to NACK its address
// or the k-th written byte, and to stretch the clock.
#pragma once

#include "Devices/I2cSlave.h"

#include <array>
#include <cstdint>
#include <optional>

namespace vb {

class MemorySlave : public I2cSlave {
public:
  std::string Name() const override { return "memory"; }
  bool Start(bool read) override;
  bool Write(uint8_t byte) override;
  uint8_t Read() override;
  void Stop() override;
  Nanos StretchBefore(bool read) override;

  std::array<uint8_t, 256> memory{};
  bool nackAddress = false;
  std::optional<unsigned> nackDataByte; // 0-based index of the written byte to NACK
  Nanos stretch = 0;                    // before every byte

private:
  uint8_t pointer_ = 0;
  bool pointerSet_ = false;
  unsigned written_ = 0;
};

} // namespace vb
