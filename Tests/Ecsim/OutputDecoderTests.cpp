// SPDX-License-Identifier: BSD-2-Clause-Patent
// The output records decoded for people.
#include "Ecsim/OutputDecoders.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vb {
namespace {

// Joins each decoded field's label, which already holds offset, type and name, to its value,
// giving lines such as "@0 UINT16 Word0 = 0x1234 (4660)".
std::vector<std::string> Lines(uint32_t code, const std::vector<uint8_t> &output) {
  std::vector<std::string> lines;
  for (const auto &field : DecodeOutput(code, output)) {
    lines.push_back(field.label + " = " + field.value);
  }
  return lines;
}

TEST(OutputDecoders, InfoRecordFieldsInHostOrder) {
  std::vector<uint8_t> record(40, 0);
  // Little-endian: the bytes 34 12 read as 0x1234.
  record[0] = 0x34, record[1] = 0x12; // UINT16 0x1234
  record[2] = 0x02;                   // UINT16 2
  // Each text gets an 8-byte slot at offset 4, 12, 20 or 28, and the zero fill ends it. The quote
  // and backslash in the last text come out as \x22 and \x5C.
  const char *texts[] = {"EC-A", "board", "1234567", "\"q\\"};
  for (int i = 0; i < 4; i++) {
    std::copy(texts[i], texts[i] + std::strlen(texts[i]), record.begin() + 4 + 8 * i);
  }
  // The bytes 78 56 34 12 at offset 36 read as 0x12345678.
  record[36] = 0x78, record[37] = 0x56, record[38] = 0x34, record[39] = 0x12;
  EXPECT_EQ(
      Lines(0x0600, record),
      (std::vector<std::string>{"@0 UINT16 Word0 = 0x1234 (4660)", "@2 UINT16 Word1 = 0x0002 (2)",
                                "@4 text Text0 = \"EC-A\"", "@12 text Text1 = \"board\"",
                                "@20 text Text2 = \"1234567\"", "@28 text Text3 = \"\\x22q\\x5C\"",
                                "@36 UINT32 Value = 0x12345678 (305419896)"}));
}

TEST(OutputDecoders, LayoutsOfOtherRecords) {
  const struct {
    uint32_t code;
    std::vector<uint8_t> output;
    std::vector<std::string> lines;
  } kCases[] = {
      {0x3FFF,
       {'v', '1', '.', '2', 0, 'x', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {"@0 text Text = \"v1.2\""}},
      {0x0055,
       {0x01, 0x78, 0x56, 0x34, 0x12},
       {"@0 UINT8 Byte = 0x01 (1)", "@1 UINT32 Value = 0x12345678 (305419896)"}},
      {0x0093, {12, 1}, {"@0 UINT8 Gpio = 0x0C (12)", "@1 UINT8 Level = 0x01 (1)"}},
      {0x3E07, {0x12, 0x34, 0x56, 0x78}, {"@0 bytes Bytes = 12 34 56 78"}},
      {0x0052, {}, {}},
      {0x3E04, {1, 2}, {}},
  };
  for (const auto &c : kCases) {
    // Prints the failing case's code in hex.
    EXPECT_EQ(Lines(c.code, c.output), c.lines) << std::hex << c.code;
  }
}

TEST(OutputDecoders, ShortBufferDecodesOnlyWholeFields) {
  // Two bytes hold the UINT8 at offset 0 but not the UINT32 at offset 1, which needs bytes 1 to 4,
  // so only the first field is decoded.
  EXPECT_EQ(Lines(0x0055, {0x01, 0x78}), (std::vector<std::string>{"@0 UINT8 Byte = 0x01 (1)"}));
}

} // namespace
} // namespace vb
