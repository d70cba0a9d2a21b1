// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Platform/PlatformConfigProtocol.h"

namespace vb {

// Fills the record with filler, then stores the frequency little-endian at the frequency offset,
// so 400000 (0x00061A80) becomes bytes 80 1A 06 00; ConfigData points into the record.
PlatformConfigProtocol::PlatformConfigProtocol(uint32_t ecBusFrequency)
    : record_(kRecordSize, kFiller), interface_{nullptr, nullptr} {
  for (size_t i = 0; i < sizeof ecBusFrequency; i++) {
    record_[PLATFORM_CONFIG_EC_BUS_FREQUENCY_OFFSET + i] =
        static_cast<uint8_t>(ecBusFrequency >> (8 * i));
  }
  interface_.ConfigData = record_.data();
}

} // namespace vb
