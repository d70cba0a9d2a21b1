// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Core/Ucs2.h"

namespace vb {

std::optional<std::u16string> Ucs2FromUtf8(const std::string &text) {
  std::u16string result;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the sequence length: below 0x80 one byte, 110xxxxx two (0xC3 >> 5 is
    // 0x6), 1110xxxx three. Any other lead, a stray continuation byte or a four-byte lead such as
    // 0xF0, gives 0 and fails, which is how characters past U+FFFF are refused.
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 0;
    // A sequence cut short by the end of the text fails here, before any byte past the end is
    // read.
    if (length == 0 || i + length > text.size()) {
      return std::nullopt;
    }
    char32_t code = length == 1 ? lead : lead & (length == 2 ? 0x1F : 0x0F);
    for (size_t k = 1; k < length; k++) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) {
        return std::nullopt;
      }
      // Each continuation byte adds six bits: 0xC3 0xA9 gives (0x03 << 6) | 0x29 = 0xE9.
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms and surrogates are not characters.
    const char32_t least = length == 1 ? 0 : length == 2 ? 0x80 : 0x800;
    if (code < least || (code >= 0xD800 && code <= 0xDFFF)) {
      return std::nullopt;
    }
    // Three bytes carry at most 16 bits, so the accepted code fits one unit unchanged.
    result.push_back(static_cast<char16_t>(code));
    i += length;
  }
  return result;
}

} // namespace vb
