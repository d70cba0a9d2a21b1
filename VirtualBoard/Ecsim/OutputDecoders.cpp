// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Ecsim/OutputDecoders.h"

#include "Core/Hex.h"

#include <Protocol/EcPlatform.h>

#include <map>

namespace vb {

namespace {

// Turns a command's raw output bytes into labelled, readable fields. A static table maps each
// command code to a list of Field entries (offset, size, kind, name) taken from the output record
// layouts in the protocol header, and array members are split into one field per element.
// DecodeOutput looks up the code and walks the fields in order. It stops at the first field that
// would run past the bytes supplied, and formats each field by its kind: integers little-endian in
// hex and decimal, text up to its terminating 0 with unprintable bytes escaped, and raw bytes as
// spaced hex pairs.
enum class Kind { U8, U16, U32, Text, Bytes };

// One member of an output record: where it starts, how many bytes it spans, how to show it, and
// the name printed after its type.
struct Field {
  size_t offset;
  size_t size;
  Kind kind;
  std::string name;
};

// A member of an output record of the protocol's header, under its own name.
#define VB_FIELD(Record, Member, Kind)                                                             \
  Field {                                                                                          \
    OFFSET_OF(Record, Member), sizeof(Record::Member), Kind, #Member                               \
  }

// Each element of an array member, as Member[k].
std::vector<Field> Elements(const Field &array, size_t elementSize) {
  std::vector<Field> fields;
  // The element count is the member's byte size divided by elementSize, so a 16-byte UINT16 array
  // gives Words[0] to Words[7] at 0, 2, ..., 14 bytes past the array's start; integer division
  // drops any trailing partial element.
  for (size_t k = 0; k < array.size / elementSize; k++) {
    fields.push_back({array.offset + k * elementSize, elementSize, array.kind,
                      array.name + "[" + std::to_string(k) + "]"});
  }
  return fields;
}

// The output records as the public header lays them out, in host order as
// EcCommand leaves them.
const std::map<uint32_t, std::vector<Field>> &Layouts() {
  // Built once on the first call and shared by every later call; within each vector, the order of
  // the fields is the order DecodeOutput reads them and stops in.
  static const std::map<uint32_t, std::vector<Field>> kLayouts = {
      {EC_CMD_READ_0020, {VB_FIELD(EC_READ_0020_OUTPUT, Value, Kind::U32)}},
      {EC_CMD_QUERY_0026, {VB_FIELD(EC_QUERY_0026_OUTPUT, Value, Kind::U16)}},
      {EC_CMD_READ_0055,
       {VB_FIELD(EC_READ_0055_OUTPUT, Byte, Kind::U8),
        VB_FIELD(EC_READ_0055_OUTPUT, Value, Kind::U32)}},
      {EC_CMD_GET_GPIO,
       {VB_FIELD(EC_GET_GPIO_OUTPUT, Gpio, Kind::U8),
        VB_FIELD(EC_GET_GPIO_OUTPUT, Level, Kind::U8)}},
      {EC_CMD_READ_INFO,
       {VB_FIELD(EC_READ_INFO_OUTPUT, Word0, Kind::U16),
        VB_FIELD(EC_READ_INFO_OUTPUT, Word1, Kind::U16),
        VB_FIELD(EC_READ_INFO_OUTPUT, Text0, Kind::Text),
        VB_FIELD(EC_READ_INFO_OUTPUT, Text1, Kind::Text),
        VB_FIELD(EC_READ_INFO_OUTPUT, Text2, Kind::Text),
        VB_FIELD(EC_READ_INFO_OUTPUT, Text3, Kind::Text),
        VB_FIELD(EC_READ_INFO_OUTPUT, Value, Kind::U32)}},
      {EC_CMD_READ_0601, Elements(VB_FIELD(EC_READ_0601_OUTPUT, Words, Kind::U16), sizeof(UINT16))},
      {EC_CMD_READ_3E01, {VB_FIELD(EC_READ_3E01_OUTPUT, Value, Kind::U16)}},
      {EC_CMD_READ_3E02,
       {VB_FIELD(EC_READ_3E02_OUTPUT, Field0, Kind::Bytes),
        VB_FIELD(EC_READ_3E02_OUTPUT, Field1, Kind::Bytes),
        VB_FIELD(EC_READ_3E02_OUTPUT, Byte, Kind::U8)}},
      {EC_CMD_READ_3E03, {VB_FIELD(EC_READ_3E03_OUTPUT, Bytes, Kind::Bytes)}},
      {EC_CMD_READ_3E06, {VB_FIELD(EC_READ_3E06_OUTPUT, Byte, Kind::U8)}},
      {EC_CMD_READ_3E07, {VB_FIELD(EC_READ_3E07_OUTPUT, Bytes, Kind::Bytes)}},
      {EC_CMD_READ_3E09, {VB_FIELD(EC_READ_3E09_OUTPUT, Byte, Kind::U8)}},
      {EC_CMD_READ_3E0A, {VB_FIELD(EC_READ_3E0A_OUTPUT, Byte, Kind::U8)}},
      {EC_CMD_READ_3E0C, {VB_FIELD(EC_READ_3E0C_OUTPUT, Bytes, Kind::Bytes)}},
      {EC_CMD_QUERY_3E0E, {VB_FIELD(EC_QUERY_3E0E_OUTPUT, Byte, Kind::U8)}},
      {EC_CMD_READ_VERSION, {VB_FIELD(EC_READ_VERSION_OUTPUT, Text, Kind::Text)}},
  };
  return kLayouts;
}

// Bytes are taken from the highest offset down, each shifting the value left by 8, so bytes 34 12
// give 0x1234; a size above 4 would shift the first bytes out of the 32-bit result.
uint32_t LittleEndian(const std::vector<uint8_t> &bytes, size_t offset, size_t size) {
  uint32_t value = 0;
  for (size_t i = size; i-- > 0;) {
    value = value << 8 | bytes[offset + i];
  }
  return value;
}

// Characters up to the terminating 0; others shown as \xNN.
std::string Text(const std::vector<uint8_t> &bytes, size_t offset, size_t size) {
  std::string text = "\"";
  // Stops at the first 0 byte or at the end of the member, whichever comes first, so a string that
  // fills its member without a terminator is still bounded.
  for (size_t i = offset; i < offset + size && bytes[i] != 0; i++) {
    // Quote and backslash are escaped like unprintable bytes, so the quoted result never holds a
    // bare delimiter; a tab becomes \x09.
    if (bytes[i] >= 0x20 && bytes[i] < 0x7F && bytes[i] != '"' && bytes[i] != '\\') {
      text += static_cast<char>(bytes[i]);
    } else {
      text += "\\x" + Hex(bytes[i], 2).substr(2);
    }
  }
  return text + "\"";
}

// Each byte becomes its own hex pair, joined by single spaces with none leading: bytes 12 34 56
// give "12 34 56".
std::string Spaced(const std::vector<uint8_t> &bytes, size_t offset, size_t size) {
  std::string text;
  for (size_t i = offset; i < offset + size; i++) {
    text += (text.empty() ? "" : " ") + HexBytes(&bytes[i], 1);
  }
  return text;
}

} // namespace

std::vector<DecodedField> DecodeOutput(uint32_t code, const std::vector<uint8_t> &output) {
  std::vector<DecodedField> fields;
  // A code missing from the table yields an empty list.
  const auto layout = Layouts().find(code);
  if (layout == Layouts().end()) {
    return fields;
  }
  for (const Field &field : layout->second) {
    const size_t size = field.size;
    // The first field that does not fit in the bytes supplied ends decoding, so short output shows
    // only the fields listed before it.
    if (field.offset + size > output.size()) {
      break;
    }
    // Indexed by Kind's underlying value, so this list must keep the enum's order: U8, U16, U32,
    // Text, Bytes.
    static const char *kTypes[] = {"UINT8", "UINT16", "UINT32", "text", "bytes"};
    DecodedField decoded;
    // A label reads like "@4 UINT16 Word1": the byte offset, the type name and the member name.
    decoded.label = "@" + std::to_string(field.offset) + " " +
                    kTypes[static_cast<int>(field.kind)] + " " + field.name;
    switch (field.kind) {
    case Kind::U8:
    case Kind::U16:
    case Kind::U32: {
      const uint32_t value = LittleEndian(output, field.offset, size);
      // The hex width is two digits per byte, so a UINT16 holding 4660 shows as 0x1234 (4660).
      decoded.value = Hex(value, static_cast<int>(size * 2)) + " (" + std::to_string(value) + ")";
      break;
    }
    case Kind::Text:
      decoded.value = Text(output, field.offset, size);
      break;
    case Kind::Bytes:
      decoded.value = Spaced(output, field.offset, size);
      break;
    }
    fields.push_back(std::move(decoded));
  }
  return fields;
}

} // namespace vb
