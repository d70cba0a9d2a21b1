// SPDX-License-Identifier: BSD-2-Clause-Patent
// `expect` steps: each one looks at the events emitted since the previous
// expect (from power-on for the first). Consecutive expects share one window,
// so they may be written in any order. Values compare in their normal form
// (EventFields.h). A `fault` or `halted` event that no expect matched fails
// the run as well.
#pragma once

#include "Core/Trace.h"
#include "Scenario/Scenario.h"

#include <set>
#include <string>

namespace vb {

// Fields of `expected` all present in `event` with equal values, both taken
// in the normal form of the event kind's fields; nested objects and arrays
// compare whole, objects without regard to member order.
bool EventHasFields(const Event &event, const Event &expected);

// What an expect may look at besides the events.
struct BoardView {
  uint64_t poolOutstanding = 0;
  Event ec; // the EC's state as the `end` event shows it (for an `ec` expect)
};

class Expectations {
public:
  explicit Expectations(const Trace &trace) : trace_(trace) {}

  // True when met; otherwise `failure` says what was expected and which
  // events of that kind came closest.
  bool Check(const ExpectStep &expect, const BoardView &board, std::string &failure);

  // A step other than an expect ran: the next expect opens a new window.
  void StepRan() { stepRan_ = true; }

  // Fault and halted events that no expect matched, as trace lines.
  std::vector<std::string> UnexpectedFaults() const;

private:
  std::string Closest(const ExpectStep &expect) const;

  const Trace &trace_;
  size_t cursor_ = 0;   // first event of the current window
  size_t lastSeen_ = 0; // events emitted when the previous expect ran
  bool stepRan_ = false;
  std::set<size_t> matchedFaults_;
};

// Empty when the EC's state `ec` (as the `end` event shows it) holds what
// `expected` says; otherwise one line per difference.
std::string EcStateDifferences(const EcStateExpectation &expected, const Event &ec);

} // namespace vb
