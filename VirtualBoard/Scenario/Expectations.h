// `expect` steps: each one looks at the events emitted since the previous
// expect (from power-on for the first). Consecutive expects share one window,
// so they may be written in any order. A `fault` event that no expect matched
// fails the run as well.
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

  // A step other than an expect ran: the next expect opens a new window.
  void StepRan() { stepRan_ = true; }

  // Fault events that no expect matched, as trace lines.
  std::vector<std::string> UnexpectedFaults() const;

private:
  std::string Closest(const ExpectStep &expect) const;

  const Trace &trace_;
  size_t cursor_ = 0;   // first event of the current window
  size_t lastSeen_ = 0; // events emitted when the previous expect ran
  bool stepRan_ = false;
  std::set<size_t> matchedFaults_;
};

} // namespace vb
