#include "Ecsim/OutputDecoders.h"

#include "Core/Hex.h"

#include <map>

namespace vb {

namespace {

enum class Kind { U8, U16, U32, Text, Bytes };

struct Field {
  size_t offset;
  size_t size; // Text and Bytes only
  Kind kind;
  const char *name;
};

// The output records, in host order, as EcCommand leaves them.
const std::map<uint32_t, std::vector<Field>> &Layouts() {
  static const std::map<uint32_t, std::vector<Field>> kLayouts = {
      {0x0020, {{0, 4, Kind::U32, "value"}}},
      {0x0026, {{0, 2, Kind::U16, "value"}}},
      {0x0055, {{0, 1, Kind::U8, "byte"}, {1, 4, Kind::U32, "value"}}},
      {0x0093, {{0, 1, Kind::U8, "GPIO"}, {1, 1, Kind::U8, "level"}}},
      {0x0600,
       {{0, 2, Kind::U16, "word"},
        {2, 2, Kind::U16, "word"},
        {4, 8, Kind::Text, "text"},
        {12, 8, Kind::Text, "text"},
        {20, 8, Kind::Text, "text"},
        {28, 8, Kind::Text, "text"},
        {36, 4, Kind::U32, "value"}}},
      {0x0601,
       {{0, 2, Kind::U16, "word"},
        {2, 2, Kind::U16, "word"},
        {4, 2, Kind::U16, "word"},
        {6, 2, Kind::U16, "word"},
        {8, 2, Kind::U16, "word"},
        {10, 2, Kind::U16, "word"},
        {12, 2, Kind::U16, "word"}}},
      {0x3E01, {{0, 2, Kind::U16, "value"}}},
      {0x3E02,
       {{0, 7, Kind::Bytes, "field"}, {7, 3, Kind::Bytes, "field"}, {10, 1, Kind::U8, "byte"}}},
      {0x3E03, {{0, 3, Kind::Bytes, "bytes"}}},
      {0x3E06, {{0, 1, Kind::U8, "byte"}}},
      {0x3E07, {{0, 4, Kind::Bytes, "bytes as received"}}},
      {0x3E09, {{0, 1, Kind::U8, "byte"}}},
      {0x3E0A, {{0, 1, Kind::U8, "byte"}}},
      {0x3E0C, {{0, 2, Kind::Bytes, "bytes as received"}}},
      {0x3E0E, {{0, 1, Kind::U8, "byte"}}},
      {0x3FFF, {{0, 20, Kind::Text, "version"}}},
  };
  return kLayouts;
}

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
  for (size_t i = offset; i < offset + size && bytes[i] != 0; i++) {
    if (bytes[i] >= 0x20 && bytes[i] < 0x7F && bytes[i] != '"' && bytes[i] != '\\') {
      text += static_cast<char>(bytes[i]);
    } else {
      text += "\\x" + Hex(bytes[i], 2).substr(2);
    }
  }
  return text + "\"";
}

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
  const auto layout = Layouts().find(code);
  if (layout == Layouts().end()) {
    return fields;
  }
  for (const Field &field : layout->second) {
    const size_t size = field.kind == Kind::U8    ? 1
                        : field.kind == Kind::U16 ? 2
                        : field.kind == Kind::U32 ? 4
                                                  : field.size;
    if (field.offset + size > output.size()) {
      break;
    }
    static const char *kTypes[] = {"UINT8", "UINT16", "UINT32", "text", "bytes"};
    DecodedField decoded;
    decoded.label = "@" + std::to_string(field.offset) + " " +
                    kTypes[static_cast<int>(field.kind)] + " " + field.name;
    switch (field.kind) {
    case Kind::U8:
    case Kind::U16:
    case Kind::U32: {
      const uint32_t value = LittleEndian(output, field.offset, size);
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
