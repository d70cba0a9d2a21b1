// SPDX-License-Identifier: BSD-2-Clause-Patent
// Text as firmware passes it to an application (a Shell command line in the
// load options): UCS-2, one 16-bit unit per character, no surrogates.
#pragma once

#include <optional>
#include <string>

namespace vb {

// The UTF-8 text as UCS-2; nullopt when it is not UTF-8 or holds a character
// past U+FFFF (or a surrogate), which UCS-2 cannot carry.
std::optional<std::u16string> Ucs2FromUtf8(const std::string &text);

} // namespace vb
