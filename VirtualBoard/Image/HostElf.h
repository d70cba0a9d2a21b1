// SPDX-License-Identifier: BSD-2-Clause-Patent
// The host build of an image checked before the system's loader maps it: the
// loader trusts the file's headers, and a file cut short or made for another
// machine would stop the program with a signal or a message about a
// descriptor instead of naming the file and what is wrong with it.
#pragma once

#include "Image/DriverImage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vb {

// True when the file starts as an ELF file does.
bool LooksLikeElf(const std::vector<uint8_t> &file);

// Refuses, with std::runtime_error "<intro>: <why>", anything but a 64-bit
// shared object for this machine whose headers and loaded segments lie
// within the file, of the kind asked for: a driver takes the board's
// register seam (it exports EcHostSeamBind), an application does not.
void CheckHostElf(const std::vector<uint8_t> &file, const std::string &intro, ImageKind kind);

} // namespace vb
