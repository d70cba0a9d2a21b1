// `expect` steps: each one looks at the events after the one the previous
// expect matched (from power-on for the first), so consecutive expects also
// check the order of events. A `fault` event that no expect matched fails the
// run as well.
#pragma once

#include "Core/Trace.h"
#include "Scenario/Scenario.h"

#include <set>
#include <string>

namespace vb {

// Fields of `expected` all present in `event` with equal values; nested
// objects and arrays compare whole, objects without regard to member order.
bool EventHasFields(const Event &event, const Event &expected);

class Expectations {
public:
  explicit Expectations(const Trace &trace) : trace_(trace) {}

  // True when met; otherwise `failure` says what was expected and which
  // events of that kind came closest.
  bool Check(const ExpectStep &expect, uint64_t poolOutstanding, std::string &failure);

  // Fault events that no expect matched, as trace lines.
  std::vector<std::string> UnexpectedFaults() const;

private:
  std::string Closest(const ExpectStep &expect) const;

  const Trace &trace_;
  size_t cursor_ = 0; // first event an expect may match
  std::set<size_t> matchedFaults_;
};

} // namespace vb
