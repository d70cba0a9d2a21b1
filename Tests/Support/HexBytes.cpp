// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "HexBytes.h"

#include "Core/Hex.h"

#include <gtest/gtest.h>

namespace vb {

std::vector<uint8_t> Bytes(const std::string &hex) {
  std::vector<uint8_t> bytes;
  // EXPECT rather than ASSERT: the test is marked failed but goes on with whatever ParseHexBytes
  // left in `bytes`.
  EXPECT_TRUE(ParseHexBytes(hex, bytes)) << hex;
  return bytes;
}

} // namespace vb
