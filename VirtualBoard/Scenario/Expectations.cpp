// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Scenario/Expectations.h"

#include "Core/Hex.h"
#include "Scenario/EventFields.h"
#include "Scenario/JsonField.h"

#include <algorithm>
#include <re2/re2.h>
#include <optional>

namespace vb {

namespace {

// Objects are equal when they have the same number of members and every key of `a` is in `b` with
// an equal value, so member order does not matter. Arrays compare element by element, in order, by
// this same rule. Anything else falls to plain JSON equality.
bool SameValue(const Event &a, const Event &b) {
  if (a.is_object() && b.is_object()) {
    if (a.size() != b.size()) {
      return false;
    }
    for (auto it = a.begin(); it != a.end(); ++it) {
      if (!b.contains(it.key()) || !SameValue(it.value(), b[it.key()])) {
        return false;
      }
    }
    return true;
  }
  if (a.is_array() && b.is_array()) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), SameValue);
  }
  return a == b;
}

// How the kind of `event` describes its field `name`; nullptr for a kind or
// field the board does not describe (compared as written).
const FieldShape *FieldOf(const Event &event, const std::string &name) {
  const EventShape *shape = FindEventShape(event.value("ev", ""));
  return shape == nullptr ? nullptr : shape->Field(name);
}

// Both values in the field's normal form; parsed steps are in it already.
bool FieldMatches(const Event &event, const std::string &name, const Event &expected) {
  // An absent field never matches, even when the expected value is null.
  if (!event.contains(name)) {
    return false;
  }
  const FieldShape *field = FieldOf(event, name);
  // A kind or field with no described shape gets no normal form: both values are compared exactly
  // as written.
  if (field == nullptr) {
    return SameValue(event[name], expected);
  }
  const std::optional<Event> actual = Normalized(field->type, event[name]);
  // The actual value must normalise or the field fails. The expected value falls back to itself
  // when it has no normal form. For example, with a Number field, an event value of 15873 and an
  // expected "0x3e01" both reach the same normal form and match.
  return actual && SameValue(*actual, Normalized(field->type, expected).value_or(expected));
}

bool PatternMatches(const Event &event, const TextPattern &pattern) {
  const EventShape *shape = FindEventShape(event.value("ev", ""));
  // A kind without a text field, or an event whose text field is absent or not a string, fails
  // every pattern.
  if (shape == nullptr || *shape->textField == '\0' || !event.contains(shape->textField) ||
      !event[shape->textField].is_string()) {
    return false;
  }
  const std::string &text = event[shape->textField].get_ref<const std::string &>();
  // PartialMatch is unanchored, so a `matches` pattern can hit anywhere in the text, just as
  // `contains` does a substring search.
  return pattern.regex ? re2::RE2::PartialMatch(text, *pattern.regex)
                       : text.find(pattern.text) != std::string::npos;
}

// Counts how many of the expect's conditions hold, fields and patterns together. Matches needs all
// of them, and Closest uses the count to rank near misses.
size_t MatchingFields(const Event &event, const ExpectStep &expect) {
  size_t count = 0;
  for (auto it = expect.fields.begin(); it != expect.fields.end(); ++it) {
    count += FieldMatches(event, it.key(), it.value()) ? 1 : 0;
  }
  for (const TextPattern &pattern : expect.patterns) {
    count += PatternMatches(event, pattern) ? 1 : 0;
  }
  return count;
}

bool Matches(const Event &event, const ExpectStep &expect) {
  // An expect with no fields and no patterns matches every event of its kind, since 0 equals 0.
  return MatchingFields(event, expect) == expect.fields.size() + expect.patterns.size();
}

std::string PatternName(const TextPattern &pattern) {
  return pattern.regex ? "matches" : "contains";
}

// The bytes written from EC address `address` on, as far as they run in
// one piece; empty when nothing was written there.
std::string WrittenHexAt(const Event &regions, uint32_t address, size_t length) {
  // Each region is keyed by its start address as number text, decimal or 0x hex, and holds hex
  // text at two characters per byte. Entries that fail either form are skipped.
  for (auto it = regions.begin(); it != regions.end(); ++it) {
    uint64_t start = 0;
    if (!ParseNumberText(it.key(), start) || !it.value().is_string()) {
      continue;
    }
    const std::string &hex = it.value().get_ref<const std::string &>();
    // The end is exclusive: key "0x10" holding "AABBCC" covers addresses 0x10 to 0x12.
    const uint64_t end = start + hex.size() / 2;
    if (address >= start && address < end) {
      // Continuing that example, address 0x11 with length 4 gives from = 2 and returns "BBCC". The
      // result is cut short where the run ends, so it then differs from four expected bytes. The
      // first region holding the address wins.
      const size_t from = 2 * (address - start);
      return hex.substr(from, std::min(2 * length, hex.size() - from));
    }
  }
  return "";
}

} // namespace

bool EventHasFields(const Event &event, const Event &expected) {
  for (auto it = expected.begin(); it != expected.end(); ++it) {
    if (!FieldMatches(event, it.key(), it.value())) {
      return false;
    }
  }
  return true;
}

std::string EcStateDifferences(const EcStateExpectation &expected, const Event &ec) {
  std::string differences;
  auto differ = [&](const std::string &line) { differences += "\n  " + line; };
  const Event none = Event::object();
  // A missing section reads as an empty object. An unlisted GPIO then counts as level 0, and an
  // unlisted address as nothing written.
  const Event &gpio = ec.contains("gpio") ? ec["gpio"] : none;
  for (const auto &[number, level] : expected.gpio) {
    const std::string key = Hex(number, 2);
    const uint64_t actual = gpio.contains(key) ? gpio[key].get<uint64_t>() : 0;
    if (actual != level) {
      differ("GPIO " + key + " is " + std::to_string(actual) + ", expected " +
             std::to_string(level));
    }
  }
  const Event &regions = ec.contains("regions") ? ec["regions"] : none;
  for (const auto &[address, bytes] : expected.regions) {
    // When nothing may be written there, one byte is enough to tell whether anything was.
    const std::string written = WrittenHexAt(regions, address, bytes ? bytes->size() : 1);
    if (!bytes && !written.empty()) {
      differ("EC address " + Hex(address, 8) + " holds " + written + ", expected nothing written");
    } else if (bytes && written != HexBytes(*bytes)) {
      differ("EC address " + Hex(address, 8) + " holds " +
             (written.empty() ? std::string("nothing written") : written) + ", expected " +
             HexBytes(*bytes));
    }
  }
  const Event &lastSet = ec.contains("last_set") ? ec["last_set"] : none;
  for (const auto &[code, payload] : expected.lastSet) {
    const std::string key = Hex(code, 4);
    // A code never set reads as "" and is reported as "none".
    const std::string actual = lastSet.contains(key) ? lastSet[key].get<std::string>() : "";
    if (actual != HexBytes(payload)) {
      differ("the last payload of " + key + " is " + (actual.empty() ? "none" : actual) +
             ", expected " + HexBytes(payload));
    }
  }
  return differences;
}

bool Expectations::Check(const ExpectStep &expect, const BoardView &board, std::string &failure) {
  const auto &events = trace_.Events();
  // A non-expect step ran since the previous expect. The window now starts at the events that
  // expect saw, so back-to-back expects keep sharing one window. For example, an expect at 5
  // events, then a boot step, then an expect at 12 events gives cursor_ 5 and lastSeen_ 12.
  if (stepRan_) {
    cursor_ = lastSeen_;
    stepRan_ = false;
  }
  lastSeen_ = events.size();
  // Only one check runs per step: the pool count first, then the EC state, then events. Neither of
  // the first two looks at the kind or fields.
  if (expect.poolOutstanding) {
    if (board.poolOutstanding == *expect.poolOutstanding) {
      return true;
    }
    failure = "expected " + std::to_string(*expect.poolOutstanding) +
              " pool buffers outstanding, found " + std::to_string(board.poolOutstanding);
    return false;
  }
  if (expect.ec) {
    const std::string differences = EcStateDifferences(*expect.ec, board.ec);
    if (differences.empty()) {
      return true;
    }
    failure = "the EC's state differs:" + differences;
    return false;
  }
  std::vector<size_t> matches;
  // Without `times`, the scan stops at the first match. With it, the scan counts every match from
  // the window start to the newest event.
  for (size_t i = cursor_; i < events.size(); i++) {
    if (events[i]["ev"] == expect.kind && Matches(events[i], expect)) {
      matches.push_back(i);
      if (!expect.times) {
        break;
      }
    }
  }
  // `times` 0 passes only when no event in the window matches.
  const bool met = expect.times ? matches.size() == *expect.times : !matches.empty();
  if (!met) {
    failure = expect.times ? "expected " + std::to_string(*expect.times) +
                                 " matching events, found " + std::to_string(matches.size())
                           : "no matching event";
    failure += Closest(expect);
    return false;
  }
  // Only a passing expect records its fault or halted events, so UnexpectedFaults leaves them out.
  // Without `times`, only the first match is recorded.
  if (expect.kind == "fault" || expect.kind == "halted") {
    matchedFaults_.insert(matches.begin(), matches.end());
  }
  return true;
}

std::string Expectations::Closest(const ExpectStep &expect) const {
  const auto &events = trace_.Events();
  std::vector<std::pair<size_t, size_t>> scored; // (matching fields, index)
  // Counts full matches before the window. This tells the reader that the event came, but before
  // the previous expect.
  size_t earlier = 0;
  for (size_t i = 0; i < events.size(); i++) {
    if (events[i]["ev"] != expect.kind) {
      continue;
    }
    if (i < cursor_) {
      earlier += Matches(events[i], expect) ? 1 : 0;
      continue;
    }
    scored.emplace_back(MatchingFields(events[i], expect), i);
  }
  std::string text;
  if (scored.empty()) {
    text += "\n  no " + expect.kind + " event since the previous expect";
    if (expect.kind == "mmio") {
      text += " (register accesses are traced with --mmio)";
    }
  } else {
    // The sort is stable and descending by count, so ties keep trace order. At most three are
    // shown.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto &a, const auto &b) { return a.first > b.first; });
    text += "\n  closest " + expect.kind + " events (fields matching of " +
            std::to_string(expect.fields.size() + expect.patterns.size()) + "):";
    for (size_t n = 0; n < scored.size() && n < 3; n++) {
      const Event &event = events[scored[n].second];
      std::string differs;
      for (auto it = expect.fields.begin(); it != expect.fields.end(); ++it) {
        if (!FieldMatches(event, it.key(), it.value())) {
          differs += (differs.empty() ? "" : ", ") + it.key();
        }
      }
      for (const TextPattern &pattern : expect.patterns) {
        if (!PatternMatches(event, pattern)) {
          differs += (differs.empty() ? "" : ", ") + PatternName(pattern);
        }
      }
      // Each line gives the count of matching conditions and the event's trace line, then the
      // names of the fields and pattern kinds that failed.
      text += "\n    " + std::to_string(scored[n].first) + "  " + Trace::Line(event);
      if (!differs.empty()) {
        text += "  (differs: " + differs + ")";
      }
    }
  }
  if (earlier > 0) {
    text += "\n  " + std::to_string(earlier) + " matching event(s) came before the previous expect";
  }
  return text;
}

// This scans the whole trace, not a window. Every fault or halted event whose index no passing
// Check recorded is listed.
std::vector<std::string> Expectations::UnexpectedFaults() const {
  std::vector<std::string> faults;
  const auto &events = trace_.Events();
  for (size_t i = 0; i < events.size(); i++) {
    const bool fault = events[i]["ev"] == "fault" || events[i]["ev"] == "halted";
    if (fault && !matchedFaults_.contains(i)) {
      faults.push_back(Trace::Line(events[i]));
    }
  }
  return faults;
}

} // namespace vb
