// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Devices/EcCommands.h"

namespace vb {
namespace {

// Makes a fixed-width, zero-padded field. It stops at the text's terminator or at `width`, so text
// of exactly `width` characters has no terminating zero: Text("EC-R3", 8) gives five characters,
// then three zeros.
std::vector<uint8_t> Text(const char *text, size_t width) {
  std::vector<uint8_t> bytes(width, 0);
  for (size_t i = 0; i < width && text[i] != '\0'; i++) {
    bytes[i] = static_cast<uint8_t>(text[i]);
  }
  return bytes;
}

// Concatenates the parts in the order given.
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> bytes;
  for (const auto &part : parts) {
    bytes.insert(bytes.end(), part.begin(), part.end());
  }
  return bytes;
}

// The 40-byte information record: two counters, four 8-byte text fields
// (at most 7 characters each), and a 32-bit value.
std::vector<uint8_t> InfoRecord() {
  // 4 bytes of counters + 4 × 8 bytes of text + 4 bytes of value = 40, the answerLength of 0x0600.
  return Join({{0x00, 0x01, 0x00, 0x03},
               Text("VBOARD", 8),
               Text("EC-R3", 8),
               Text("A01", 8),
               Text("2026", 8),
               {0x00, 0x01, 0xE2, 0x40}});
}

} // namespace

const char *const kEcDefaultVersion = "VB-EC 3.1.7";

const std::vector<EcCommandInfo> &EcCommandTable() {
  // Built once, on the first call, and never changed, so the pointers FindEcCommand returns stay
  // valid for the rest of the program. Each non-empty sample holds answerLength bytes: 0x3E02 is 7
  // text bytes + 4 = 11. The GPIO read and version entries have empty samples because their
  // answers come from state.
  static const std::vector<EcCommandInfo> kTable = {
      {0x0020, "EcRead0020", 0, 4, {0x12, 0x34, 0x56, 0x78}},
      {0x0021, "EcWrite0021", 5, 0, {}},
      {0x0025, "EcWrite0025", 4, 0, {}},
      {0x0026, "EcQuery0026", 2, 2, {0x01, 0xF4}},
      {0x0052, "EcWrite0052", 1, 0, {}},
      {0x0055, "EcRead0055", 0, 5, {0x01, 0x12, 0x34, 0x56, 0x78}},
      {kEcSetGpio, "EcSetGpio", 2, 0, {}},
      {kEcGetGpio, "EcGetGpio", 1, 1, {}},
      {0x0600, "EcReadInfo", 1, 40, InfoRecord()},
      {0x0601, "EcRead0601", 1, 14, {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7}},
      {0x3E01, "EcRead3E01", 0, 2, {0x12, 0x34}},
      {0x3E02, "EcRead3E02", 0, 11, Join({Text("VB-EC01", 7), {0x03, 0x01, 0x07, 0x00}})},
      {0x3E03, "EcRead3E03", 0, 3, {0x03, 0x01, 0x07}},
      {0x3E06, "EcRead3E06", 0, 1, {0x01}},
      {0x3E07, "EcRead3E07", 0, 4, {0x12, 0x34, 0x56, 0x78}},
      {0x3E09, "EcRead3E09", 0, 1, {0x00}},
      {0x3E0A, "EcRead3E0A", 0, 1, {0x01}},
      {0x3E0B, "EcWrite3E0B", 1, 0, {}},
      {0x3E0C, "EcRead3E0C", 0, 2, {0xAB, 0xCD}},
      {0x3E0D, "EcWrite3E0D", 10, 0, {}},
      {0x3E0E, "EcQuery3E0E", 1, 1, {0x5A}},
      {kEcBlockWrite, "EcBlockWrite", 0, 0, {}},
      {0x3E19, "EcWrite3E19", 1, 0, {}},
      {0x3E21, "EcWrite3E21", 1, 0, {}},
      {kEcVersion, "EcReadVersion", 0, 19, {}},
  };
  return kTable;
}

const EcCommandInfo *FindEcCommand(uint16_t code) {
  // A linear search over the table; the first entry with the code wins.
  for (const auto &info : EcCommandTable()) {
    if (info.code == code) {
      return &info;
    }
  }
  return nullptr;
}

} // namespace vb
