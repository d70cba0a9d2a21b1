// SPDX-License-Identifier: BSD-2-Clause-Patent
// Reading a JSON document field by field, each value knowing its path in the
// document, so that every complaint names the field and what was expected.
#pragma once

#include "Core/StatusText.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vb {

class JsonField {
public:
  JsonField(const nlohmann::ordered_json &value, std::string path)
      : value_(value), path_(std::move(path)) {}

  const nlohmann::ordered_json &value() const { return value_; }
  const std::string &path() const { return path_; }
  bool IsNull() const { return value_.is_null(); }

  // Throws ScenarioError: "<path>: expected <expected>, got <value>".
  [[noreturn]] void Expected(const std::string &expected) const;
  // Throws ScenarioError: "<path>: <problem>".
  [[noreturn]] void Fail(const std::string &problem) const;

  // Objects: members by name; names outside `allowed` are refused.
  void RequireObject(std::initializer_list<const char *> allowed) const;
  // Objects whose member names are data (numbers as keys).
  void RequireMap() const;
  bool Has(const std::string &key) const;
  // A member name that is a number ("12" or "0x0C") from 0 to `max`.
  uint64_t KeyNumber(const std::string &key, uint64_t max) const;
  // An object whose member names are numbers from 0 to `max`: `each` gets
  // every number and its value, in the order written. One number named twice
  // ("12" and "0x0C") is refused.
  void ForEachNumberedMember(uint64_t max,
                             const std::function<void(uint64_t, const JsonField &)> &each) const;
  JsonField operator[](const std::string &key) const;

  // Arrays.
  void RequireArray() const;
  size_t Size() const { return value_.size(); }
  JsonField operator[](size_t index) const;

  // A JSON number, or a string of one in decimal ("15873") or hex ("0x3E01"),
  // from `min` to `max`: the same forms as the command line's numbers.
  uint64_t Unsigned(uint64_t min, uint64_t max) const;
  int64_t Signed(int64_t min, int64_t max) const;
  bool Bool() const;
  std::string String() const;
  // A hex string of bytes ("DA03BE", spaces allowed).
  std::vector<uint8_t> Bytes() const;
  // A status by name ("EFI_TIMEOUT"), or its value as a number.
  Status StatusValue() const;

private:
  const nlohmann::ordered_json &value_;
  std::string path_;
};

// A number written as a string: decimal ("12") or hex ("0x0C"). False if it
// is neither or does not fit 64 bits.
bool ParseNumberText(const std::string &text, uint64_t &value);

// Short text of a JSON value for messages.
std::string Describe(const nlohmann::ordered_json &value);

} // namespace vb
