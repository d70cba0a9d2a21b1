// SPDX-License-Identifier: BSD-2-Clause-Patent
// The fields each kind of trace event carries, and the one normal form in
// which `expect` compares their values: numbers as numbers (15873, "15873"
// and "0x3e01" are one value), bytes as upper-case hex without spaces,
// statuses by value. An expect that names a field its kind lacks, or writes a
// value its field cannot hold, is a mistake in the scenario.
#pragma once

#include "Core/Trace.h"
#include "Scenario/JsonField.h"

#include <optional>
#include <string>
#include <vector>

namespace vb {

enum class FieldType {
  Number, // a JSON number, or a string of decimal digits or 0x hex digits
  Bytes,  // a hex string of whole bytes, spaces allowed
  Status, // a UEFI status name, or its value
  Bool,
  Text,  // compared exactly
  Value, // a number (in any of its forms) or else any JSON value
  Ops,   // the `ops` list of an `i2c` event
  Object // compared whole
};

struct FieldShape {
  const char *name;
  FieldType type;
};

struct EventShape {
  const char *kind;
  std::vector<FieldShape> fields;
  // The field that `contains` and `matches` look at ("" : none).
  const char *textField = "";
  // Whether an `expect` can name it (`end` comes after every step).
  bool expectable = true;

  // nullptr for a field the kind does not have.
  const FieldShape *Field(const std::string &name) const;
};

// Every kind of event, in the order the trace reference lists them.
const std::vector<EventShape> &EventShapes();
// nullptr for a kind the board never emits.
const EventShape *FindEventShape(const std::string &kind);

// `value` in the normal form of `type`; nullopt when it cannot hold one.
// Null stays null (an absent output buffer, a command the EC did not read).
std::optional<Event> Normalized(FieldType type, const Event &value);

// Refuses, with the field's path, a value written in an expect that its
// field cannot hold.
void RequireFieldValue(FieldType type, const JsonField &field);

} // namespace vb
