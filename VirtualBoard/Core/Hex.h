// SPDX-License-Identifier: BSD-2-Clause-Patent
// How the trace writes numbers and bytes: hex strings with upper-case digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vb {

// "0x" followed by at least `digits` upper-case hex digits: Hex(0x160, 4) == "0x0160".
std::string Hex(uint64_t value, int digits = 8);

// Upper-case hex without separators: {0xDA, 0x03} -> "DA03".
std::string HexBytes(const uint8_t *data, size_t size);
inline std::string HexBytes(const std::vector<uint8_t> &bytes) {
  return HexBytes(bytes.data(), bytes.size());
}

// Parses "DA03BE" (spaces allowed); returns false on odd length or a bad digit.
bool ParseHexBytes(const std::string &text, std::vector<uint8_t> &bytes);

} // namespace vb
