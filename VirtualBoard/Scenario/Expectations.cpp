#include "Scenario/Expectations.h"

#include <algorithm>

namespace vb {

namespace {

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

size_t MatchingFields(const Event &event, const Event &expected) {
  size_t count = 0;
  for (auto it = expected.begin(); it != expected.end(); ++it) {
    count += event.contains(it.key()) && SameValue(event[it.key()], it.value()) ? 1 : 0;
  }
  return count;
}

} // namespace

bool EventHasFields(const Event &event, const Event &expected) {
  return MatchingFields(event, expected) == expected.size();
}

bool Expectations::Check(const ExpectStep &expect, uint64_t poolOutstanding, std::string &failure) {
  const auto &events = trace_.Events();
  if (stepRan_) {
    cursor_ = lastSeen_;
    stepRan_ = false;
  }
  lastSeen_ = events.size();
  if (expect.poolOutstanding) {
    if (poolOutstanding == *expect.poolOutstanding) {
      return true;
    }
    failure = "expected " + std::to_string(*expect.poolOutstanding) +
              " pool buffers outstanding, found " + std::to_string(poolOutstanding);
    return false;
  }
  std::vector<size_t> matches;
  for (size_t i = cursor_; i < events.size(); i++) {
    if (events[i]["ev"] == expect.kind && EventHasFields(events[i], expect.fields)) {
      matches.push_back(i);
      if (!expect.times) {
        break;
      }
    }
  }
  const bool met = expect.times ? matches.size() == *expect.times : !matches.empty();
  if (!met) {
    failure = expect.times ? "expected " + std::to_string(*expect.times) +
                                 " matching events, found " + std::to_string(matches.size())
                           : "no matching event";
    failure += Closest(expect);
    return false;
  }
  if (expect.kind == "fault") {
    matchedFaults_.insert(matches.begin(), matches.end());
  }
  return true;
}

std::string Expectations::Closest(const ExpectStep &expect) const {
  const auto &events = trace_.Events();
  std::vector<std::pair<size_t, size_t>> scored; // (matching fields, index)
  size_t earlier = 0;
  for (size_t i = 0; i < events.size(); i++) {
    if (events[i]["ev"] != expect.kind) {
      continue;
    }
    if (i < cursor_) {
      earlier += EventHasFields(events[i], expect.fields) ? 1 : 0;
      continue;
    }
    scored.emplace_back(MatchingFields(events[i], expect.fields), i);
  }
  std::string text;
  if (scored.empty()) {
    text += "\n  no " + expect.kind + " event since the previous expect";
    if (expect.kind == "mmio") {
      text += " (register accesses are traced with --mmio)";
    }
  } else {
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto &a, const auto &b) { return a.first > b.first; });
    text += "\n  closest " + expect.kind + " events (fields matching of " +
            std::to_string(expect.fields.size()) + "):";
    for (size_t n = 0; n < scored.size() && n < 3; n++) {
      const Event &event = events[scored[n].second];
      std::string differs;
      for (auto it = expect.fields.begin(); it != expect.fields.end(); ++it) {
        if (!event.contains(it.key()) || !SameValue(event[it.key()], it.value())) {
          differs += (differs.empty() ? "" : ", ") + it.key();
        }
      }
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

std::vector<std::string> Expectations::UnexpectedFaults() const {
  std::vector<std::string> faults;
  const auto &events = trace_.Events();
  for (size_t i = 0; i < events.size(); i++) {
    if (events[i]["ev"] == "fault" && !matchedFaults_.contains(i)) {
      faults.push_back(Trace::Line(events[i]));
    }
  }
  return faults;
}

} // namespace vb
