// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Scenario/EventFields.h"

#include "Core/Hex.h"
#include "Core/StatusText.h"

namespace vb {

namespace {

using F = FieldType;

// Describes the trace events a scenario can expect: each kind with its fields and their types.
// Normalized maps every accepted spelling of a field value to one form, so that differently
// written values of one type come out alike: numbers become unsigned integers, byte strings become
// HexBytes text, and statuses become their value. It returns nothing for a value of the wrong
// type. RequireFieldValue runs Normalized and, when that fails, reports through the JsonField what
// the type accepts; I2C op lists are checked element by element first.
const char *const kNumberForms = "a number (such as 15873, \"15873\" or \"0x3E01\")";

// Accepts unsigned and non-negative signed JSON numbers and numeric text; -1, 1.5 or non-numeric
// text give nullopt.
std::optional<uint64_t> NumberOf(const Event &value) {
  uint64_t number = 0;
  if (value.is_number_unsigned()) {
    return value.get<uint64_t>();
  }
  if (value.is_number_integer() && value.get<int64_t>() >= 0) {
    return static_cast<uint64_t>(value.get<int64_t>());
  }
  if (value.is_string() && ParseNumberText(value.get<std::string>(), number)) {
    return number;
  }
  return std::nullopt;
}

// The only keys an I2C op may have; any other key makes the op invalid.
const FieldShape kOpFields[] = {
    {"dir", F::Text}, {"bytes", F::Bytes}, {"ack", F::Bool}, {"addr", F::Number}};

std::optional<FieldType> OpFieldType(const std::string &name) {
  for (const FieldShape &field : kOpFields) {
    if (name == field.name) {
      return field.type;
    }
  }
  return std::nullopt;
}

} // namespace

const std::vector<EventShape> &EventShapes() {
  // Lookups scan this list in order by kind.
  static const std::vector<EventShape> kSpecs = {
      {"boot", {{"status", F::Status}}},
      {"dispatch", {{"started", F::Value}}},
      {"not_dispatched", {{"driver", F::Text}, {"depex", F::Text}, {"why", F::Text}}, "why"},
      {"image", {{"name", F::Text}, {"command_line", F::Text}, {"status", F::Status}}},
      {"console", {{"text", F::Text}}, "text"},
      {"record",
       {{"form", F::Text},
        {"addr", F::Number},
        {"value", F::Number},
        {"count", F::Number},
        {"or", F::Number},
        {"and", F::Number}}},
      {"clock", {{"n", F::Number}, {"op", F::Text}}},
      {"reset", {{"n", F::Number}, {"op", F::Text}}},
      {"pcd",
       {{"op", F::Text},
        {"token", F::Number},
        {"value", F::Value},
        {"guid", F::Text},
        {"status", F::Status}}},
      {"set_bus_frequency",
       {{"handle", F::Number}, {"hz", F::Number}, {"result_hz", F::Number}, {"status", F::Status}}},
      {"install", {{"handle", F::Number}, {"guid", F::Text}, {"status", F::Status}}},
      {"i2c",
       {{"addr", F::Number},
        {"ops", F::Ops},
        {"stop", F::Bool},
        {"arbitration_lost", F::Bool},
        {"controller", F::Number}}},
      {"ec_request",
       {{"command", F::Number},
        {"payload", F::Bytes},
        {"valid", F::Bool},
        {"error", F::Text},
        {"scripted", F::Text}}},
      {"mutex", {{"id", F::Number}, {"op", F::Text}, {"value", F::Number}}},
      {"tpl", {{"op", F::Text}, {"from", F::Number}, {"to", F::Number}, {"fault", F::Text}}},
      {"pool", {{"outstanding", F::Number}, {"allocations", F::Number}}},
      {"command", {{"code", F::Number}, {"status", F::Status}, {"output", F::Bytes}}},
      {"ebs", {}},
      {"model", {{"device", F::Text}, {"what", F::Text}}, "what"},
      {"stall",
       {{"us", F::Number},
        {"access", F::Number},
        {"op", F::Text},
        {"addr", F::Number},
        {"when", F::Text}}},
      {"fault", {{"what", F::Text}}, "what"},
      {"halted", {{"reason", F::Text}}, "reason"},
      {"mmio", {{"op", F::Text}, {"width", F::Number}, {"addr", F::Number}, {"value", F::Number}}},
      {"end", {{"pool_outstanding", F::Number}, {"ec", F::Object}}, "", false},
  };
  return kSpecs;
}

// nullptr when this kind has no such field.
const FieldShape *EventShape::Field(const std::string &name) const {
  for (const FieldShape &field : fields) {
    if (name == field.name) {
      return &field;
    }
  }
  return nullptr;
}

const EventShape *FindEventShape(const std::string &kind) {
  for (const EventShape &shape : EventShapes()) {
    if (kind == shape.kind) {
      return &shape;
    }
  }
  return nullptr;
}

std::optional<Event> Normalized(FieldType type, const Event &value) {
  if (value.is_null()) {
    // null passes through for every type.
    return value;
  }
  switch (type) {
  case F::Number:
    if (std::optional<uint64_t> number = NumberOf(value)) {
      return Event(*number);
    }
    return std::nullopt;
  case F::Bytes: {
    std::vector<uint8_t> bytes;
    // Hex is parsed and rewritten by HexBytes, so every accepted spelling of the same bytes gives
    // one text.
    if (value.is_string() && ParseHexBytes(value.get<std::string>(), bytes)) {
      return Event(HexBytes(bytes));
    }
    return std::nullopt;
  }
  case F::Status: {
    vb::Status status = 0;
    // A status name is tried before a number, so "EFI_TIMEOUT" and its numeric value both
    // normalize to the value.
    if (value.is_string() && ParseStatusName(value.get<std::string>(), status)) {
      return Event(status);
    }
    if (std::optional<uint64_t> number = NumberOf(value)) {
      return Event(*number);
    }
    return std::nullopt;
  }
  case F::Bool:
    return value.is_boolean() ? std::optional<Event>(value) : std::nullopt;
  case F::Text:
    return value.is_string() ? std::optional<Event>(value) : std::nullopt;
  case F::Value:
    // Takes a number when one can be read and otherwise keeps the JSON as it is, so this case
    // never fails.
    if (std::optional<uint64_t> number = NumberOf(value)) {
      return Event(*number);
    }
    return value;
  case F::Ops: {
    if (!value.is_array()) {
      return std::nullopt;
    }
    Event ops = Event::array();
    // One op that is not an object, or that has an unknown key or a bad field, fails the whole
    // list.
    for (const Event &op : value) {
      if (!op.is_object()) {
        return std::nullopt;
      }
      Event normal = Event::object();
      for (auto it = op.begin(); it != op.end(); ++it) {
        std::optional<FieldType> fieldType = OpFieldType(it.key());
        std::optional<Event> field =
            fieldType ? Normalized(*fieldType, it.value()) : std::optional<Event>();
        if (!field) {
          return std::nullopt;
        }
        normal[it.key()] = std::move(*field);
      }
      ops.push_back(std::move(normal));
    }
    return ops;
  }
  case F::Object:
    return value;
  }
  return std::nullopt;
}

void RequireFieldValue(FieldType type, const JsonField &field) {
  // Ops are checked before the whole list, so the first bad op field is reported at its own path.
  // The unchecked OpFieldType relies on RequireObject having refused every other key.
  if (type == F::Ops && field.value().is_array()) {
    // Named element by element, so that a mistake shows its own path.
    for (size_t i = 0; i < field.Size(); i++) {
      const JsonField op = field[i];
      op.RequireObject({"dir", "bytes", "ack", "addr"});
      for (auto it = op.value().begin(); it != op.value().end(); ++it) {
        RequireFieldValue(*OpFieldType(it.key()), op[it.key()]);
      }
    }
  }
  if (Normalized(type, field.value())) {
    return;
  }
  switch (type) {
  case F::Number:
    field.Expected(kNumberForms);
  case F::Bytes:
    field.Expected("a hex string of whole bytes such as \"DA03BE\"");
  case F::Status:
    field.Expected("a status name such as \"EFI_TIMEOUT\" (or its value)");
  case F::Bool:
    field.Expected("true or false");
  case F::Text:
    field.Expected("a string");
  case F::Ops:
    field.Expected("a list of {\"dir\": \"w\" or \"r\", \"bytes\": HEX, \"ack\": BOOL}");
  // Value and Object accept any value, so Normalized does not fail for them.
  case F::Value:
  case F::Object:
    break;
  }
  field.Expected("a value");
}

} // namespace vb
