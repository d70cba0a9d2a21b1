// SPDX-License-Identifier: BSD-2-Clause-Patent
// The platform configuration protocol: a packed configuration record whose
// EcBusFrequency is a little-endian UINT32 at byte offset 247, deliberately
// not naturally aligned. The rest of the record is filler that a reader at
// the wrong offset would notice.
#pragma once

#include <Protocol/PlatformConfig.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vb {

class PlatformConfigProtocol {
public:
  explicit PlatformConfigProtocol(uint32_t ecBusFrequency);
  PLATFORM_CONFIG_PROTOCOL *Interface() { return &interface_; }

  static constexpr size_t kRecordSize = 256;
  static constexpr uint8_t kFiller = 0xA5;

private:
  std::vector<uint8_t> record_;
  PLATFORM_CONFIG_PROTOCOL interface_;
};

} // namespace vb
