// SPDX-License-Identifier: BSD-2-Clause-Patent
// Runs a scenario's steps, in order, on a board: after each step the board's
// own checks (Board::AfterStep), at the end Board::End(). A failed expect stops
// the steps; the run still ends with the `end` event.
#pragma once

#include "Board/Board.h"
#include "Scenario/Expectations.h"
#include "Scenario/Scenario.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vb {

class ScenarioRunner {
public:
  // A run stops after the step that takes the board past this many bus
  // transactions: about ten minutes of the EC's bus, seconds of work.
  static constexpr uint64_t kMaxBusTransactions = 200000;

  // `log`, when given, receives a line per step and per expect met, for people.
  using Log = std::function<void(const std::string &)>;
  explicit ScenarioRunner(Board &board, Log log = {},
                          uint64_t maxBusTransactions = kMaxBusTransactions);

  // 0 when every expect was met and no fault went unexpected, else 1 with
  // the reason in failure().
  int Run(const std::vector<Step> &steps);
  const std::string &failure() const { return failure_; }

private:
  void RunSteps(const std::vector<Step> &steps, bool nested);
  void RunStep(const Step &step, bool nested);
  void Fail(const Step &step, const std::string &what);

  Board &board_;
  Log log_;
  Expectations expectations_;
  uint64_t maxBusTransactions_;
  bool failed_ = false;
  std::string failure_;
};

} // namespace vb
