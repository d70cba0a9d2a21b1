// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Scenario/JsonField.h"

#include "Core/Hex.h"
#include "Core/StatusText.h"
#include "Scenario/Scenario.h"

#include <unordered_map>

namespace vb {

namespace {

// The example string shows `max` in the hex form that ParseNumberText also accepts.
std::string Range(uint64_t min, uint64_t max) {
  return "a number from " + std::to_string(min) + " to " + std::to_string(max) +
         " (or a string of it, such as \"" + Hex(max, 1) + "\")";
}

} // namespace

bool ParseNumberText(const std::string &text, uint64_t &value) {
  // The 0x prefix counts only when at least one character follows. "0x" alone is then read as
  // decimal and fails at the 'x'.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const size_t start = hex ? 2 : 0;
  // Rejects empty digits, and more than 16 hex or 20 decimal digits; leading zeros count toward
  // these limits.
  if (text.size() <= start || text.size() - start > (hex ? 16u : 20u)) {
    return false;
  }
  uint64_t result = 0;
  for (size_t i = start; i < text.size(); i++) {
    const char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return false;
    }
    const uint64_t base = hex ? 16 : 10;
    // result * base + digit fits exactly when result <= (UINT64_MAX - digit) / base.
    // "18446744073709551616" has 20 digits and passes the length check, but it fails here at its
    // last digit.
    if (result > (UINT64_MAX - digit) / base) {
      return false;
    }
    result = result * base + digit;
  }
  value = result;
  return true;
}

std::string Describe(const nlohmann::ordered_json &value) {
  std::string text = value.dump();
  // Long values are cut to 37 characters plus "...", so a description is never more than 40.
  if (text.size() > 40) {
    text.resize(37);
    text += "...";
  }
  return text;
}

void JsonField::Expected(const std::string &expected) const {
  throw ScenarioError(path_, "expected " + expected + ", got " + Describe(value_));
}

void JsonField::Fail(const std::string &problem) const {
  throw ScenarioError(path_, problem);
}

void JsonField::RequireObject(std::initializer_list<const char *> allowed) const {
  if (!value_.is_object()) {
    Expected("an object");
  }
  // Each member is checked against `allowed`. The first unknown one throws with its own path and
  // the list of allowed names.
  for (auto it = value_.begin(); it != value_.end(); ++it) {
    bool known = false;
    std::string names;
    for (const char *name : allowed) {
      known = known || it.key() == name;
      names += names.empty() ? "" : ", ";
      names += name;
    }
    if (!known) {
      const std::string path = path_.empty() ? it.key() : path_ + "." + it.key();
      throw ScenarioError(path, "unknown field; expected one of: " + names);
    }
  }
}

void JsonField::RequireMap() const {
  if (!value_.is_object()) {
    Expected("an object");
  }
}

bool JsonField::Has(const std::string &key) const {
  return value_.is_object() && value_.contains(key);
}

uint64_t JsonField::KeyNumber(const std::string &key, uint64_t max) const {
  uint64_t value = 0;
  if (!ParseNumberText(key, value) || value > max) {
    throw ScenarioError(path_ + "[\"" + key + "\"]",
                        "expected a key that is a number from 0 to " + std::to_string(max));
  }
  return value;
}

void JsonField::ForEachNumberedMember(
    uint64_t max, const std::function<void(uint64_t, const JsonField &)> &each) const {
  RequireMap();
  std::unordered_map<uint64_t, std::string> seen;
  for (auto it = value_.begin(); it != value_.end(); ++it) {
    const uint64_t number = KeyNumber(it.key(), max);
    // `seen` keeps the first spelling of each number, so a duplicate can be reported with both,
    // such as "12" and "0x0C".
    const auto [first, added] = seen.emplace(number, it.key());
    if (!added) {
      throw ScenarioError(path_ + "[\"" + it.key() + "\"]",
                          "names " + std::to_string(number) + " again (as \"" + first->second +
                              "\" before); expected each number once");
    }
    each(number, JsonField(it.value(), path_.empty() ? it.key() : path_ + "." + it.key()));
  }
}

JsonField JsonField::operator[](const std::string &key) const {
  // at() throws the library's own exception, not a ScenarioError, for a missing key.
  return JsonField(value_.at(key), path_.empty() ? key : path_ + "." + key);
}

void JsonField::RequireArray() const {
  if (!value_.is_array()) {
    Expected("a list");
  }
}

JsonField JsonField::operator[](size_t index) const {
  return JsonField(value_.at(index), path_ + "[" + std::to_string(index) + "]");
}

uint64_t JsonField::Unsigned(uint64_t min, uint64_t max) const {
  uint64_t value = 0;
  // Accepts an unsigned JSON number, a non-negative integer, or number text. Floats, negatives and
  // anything else are refused before the range check.
  if (value_.is_number_unsigned()) {
    value = value_.get<uint64_t>();
  } else if (value_.is_number_integer() && value_.get<int64_t>() >= 0) {
    value = static_cast<uint64_t>(value_.get<int64_t>());
  } else if (!(value_.is_string() && ParseNumberText(value_.get<std::string>(), value))) {
    Expected(Range(min, max));
  }
  if (value < min || value > max) {
    Expected(Range(min, max));
  }
  return value;
}

int64_t JsonField::Signed(int64_t min, int64_t max) const {
  // Only JSON integers are accepted here; unlike Unsigned, strings are refused.
  if (!value_.is_number_integer() || value_.get<int64_t>() < min || value_.get<int64_t>() > max) {
    Expected("a whole number from " + std::to_string(min) + " to " + std::to_string(max));
  }
  return value_.get<int64_t>();
}

bool JsonField::Bool() const {
  if (!value_.is_boolean()) {
    Expected("true or false");
  }
  return value_.get<bool>();
}

std::string JsonField::String() const {
  if (!value_.is_string()) {
    Expected("a string");
  }
  return value_.get<std::string>();
}

std::vector<uint8_t> JsonField::Bytes() const {
  std::vector<uint8_t> bytes;
  if (!value_.is_string() || !ParseHexBytes(value_.get<std::string>(), bytes)) {
    Expected("a hex string of whole bytes such as \"DA03BE\"");
  }
  return bytes;
}

Status JsonField::StatusValue() const {
  Status status = 0;
  // A status name is tried first, then a JSON unsigned number or number text.
  if (value_.is_string() && ParseStatusName(value_.get<std::string>(), status)) {
    return status;
  }
  if (value_.is_number_unsigned() ||
      (value_.is_string() && ParseNumberText(value_.get<std::string>(), status))) {
    return value_.is_string() ? status : value_.get<uint64_t>();
  }
  Expected("a status name such as \"EFI_TIMEOUT\" (or its value)");
}

} // namespace vb
