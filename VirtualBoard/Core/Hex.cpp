// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Hex.h"

#include <cctype>
#include <cstdio>

namespace vb {

// Formats numbers and byte runs as the trace writes them, in upper-case hex, and parses such byte
// text back, skipping whitespace and refusing any other non-digit or an odd digit count.
std::string Hex(uint64_t value, int digits) {
  char text[32];
  // Zero-pads to at least `digits` hex digits; a value that needs more keeps them all.
  std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

std::string HexBytes(const uint8_t *data, size_t size) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(size * 2);
  for (size_t i = 0; i < size; i++) {
    text += kDigits[data[i] >> 4];
    text += kDigits[data[i] & 0xF];
  }
  return text;
}

bool ParseHexBytes(const std::string &text, std::vector<uint8_t> &bytes) {
  std::string digits;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      continue;
    }
    if (!std::isxdigit(static_cast<unsigned char>(c))) {
      return false;
    }
    digits += c;
  }
  if (digits.size() % 2 != 0) {
    return false;
  }
  // The vector is cleared only once the whole text has checked out, so a failed parse leaves the
  // caller's bytes as they were.
  bytes.clear();
  for (size_t i = 0; i < digits.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return true;
}

} // namespace vb
