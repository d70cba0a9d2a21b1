// SPDX-License-Identifier: BSD-2-Clause-Patent
// Byte strings written as hex in tests, as scenarios write them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vb {

// The bytes of `hex` ("DA 03 ..."); a malformed text fails the running test.
std::vector<uint8_t> Bytes(const std::string &hex);

} // namespace vb
