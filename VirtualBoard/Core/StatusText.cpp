// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Core/StatusText.h"

#include "Core/Hex.h"

#include <cstdio>

namespace vb {
namespace {

struct NamedStatus {
  Status value;
  const char *name;
};

// The one table behind both StatusName and ParseStatusName, so a status listed here is printed and
// parsed by the same name; any value not listed goes through hex both ways.
constexpr NamedStatus kStatusNames[] = {
    {EFI_SUCCESS, "EFI_SUCCESS"},
    {EFI_INVALID_PARAMETER, "EFI_INVALID_PARAMETER"},
    {EFI_UNSUPPORTED, "EFI_UNSUPPORTED"},
    {EFI_BUFFER_TOO_SMALL, "EFI_BUFFER_TOO_SMALL"},
    {EFI_NOT_READY, "EFI_NOT_READY"},
    {EFI_DEVICE_ERROR, "EFI_DEVICE_ERROR"},
    {EFI_OUT_OF_RESOURCES, "EFI_OUT_OF_RESOURCES"},
    {EFI_NOT_FOUND, "EFI_NOT_FOUND"},
    {EFI_NO_RESPONSE, "EFI_NO_RESPONSE"},
    {EFI_TIMEOUT, "EFI_TIMEOUT"},
    {EFI_NOT_STARTED, "EFI_NOT_STARTED"},
    {EFI_ALREADY_STARTED, "EFI_ALREADY_STARTED"},
    {EFI_ABORTED, "EFI_ABORTED"},
};

} // namespace

std::string GuidText(const EFI_GUID &guid) {
  // The GUID text is 36 characters (8-4-4-4-12 hex digits and four dashes), so with its terminator
  // it fits in 40.
  char text[40];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", guid.Data1,
                guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
                guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

std::string StatusName(uint64_t status) {
  for (const auto &named : kStatusNames) {
    if (named.value == status) {
      return named.name;
    }
  }
  return Hex(status, 16);
}

bool ParseStatusName(const std::string &name, uint64_t &status) {
  for (const auto &named : kStatusNames) {
    if (name == named.name) {
      status = named.value;
      return true;
    }
  }
  // Accepts "0x" or "0X" and then 1 to 16 characters, so that any accepted value fits in 64 bits;
  // "0x8000000000000005", for example, is 18 characters long.
  if (name.size() < 3 || name.size() > 18 ||
      (name.compare(0, 2, "0x") != 0 && name.compare(0, 2, "0X") != 0)) {
    return false;
  }
  // Requiring only hex digits after the prefix keeps std::stoull from taking a sign or leading
  // spaces and from stopping early, so the whole string becomes the value.
  if (name.find_first_not_of("0123456789abcdefABCDEF", 2) != std::string::npos) {
    return false;
  }
  status = std::stoull(name.substr(2), nullptr, 16);
  return true;
}

} // namespace vb
