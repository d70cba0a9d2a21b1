// SPDX-License-Identifier: BSD-2-Clause-Patent
// How the trace names EFI statuses and GUIDs, and how a scenario's status
// names are read back.
#pragma once

#include <Uefi.h>

#include <cstdint>
#include <string>

namespace vb {

using Status = uint64_t; // an EFI_STATUS value

// "1422C857-10C5-43C5-AB6D-47155AD13DC5"
std::string GuidText(const EFI_GUID &guid);
// "EFI_SUCCESS", "EFI_TIMEOUT", ... ; other values as "0x8000000000000005"-style hex.
std::string StatusName(uint64_t status);
// The inverse, for scenarios (a hex string is taken as the value); false if unknown.
bool ParseStatusName(const std::string &name, uint64_t &status);

} // namespace vb
