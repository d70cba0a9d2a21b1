// SPDX-License-Identifier: BSD-2-Clause-Patent
// What each command's output record means to a person: the fields of its
// layout, UINT16 and UINT32 values in hex and decimal, text as text, the rest
// as bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vb {

struct DecodedField {
  std::string label; // "@0 UINT16", "@4 text", ...
  std::string value; // "0x1234 (4660)", "\"v1.2\"", "12 34 56"
};

// The fields of `code`'s output record read from `output`; empty for a
// command that writes no output.
std::vector<DecodedField> DecodeOutput(uint32_t code, const std::vector<uint8_t> &output);

} // namespace vb
