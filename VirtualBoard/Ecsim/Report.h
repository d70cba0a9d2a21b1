// SPDX-License-Identifier: BSD-2-Clause-Patent
// The run told for people: one line per event that matters to a firmware
// engineer (console, recorded writes, bus transactions with the EC request
// decoded, command results with their output decoded, installs, faults), each
// with its virtual time. Long runs of bus traffic (retries) are shortened.
#pragma once

#include "Core/Trace.h"

#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vb {

class Report {
public:
  explicit Report(std::ostream &out) : out_(out) {}

  // Prints every event of `trace` from now on.
  void Attach(Trace &trace);
  void Print(const Event &event);
  // Ends a run of bus traffic that is being shortened, and prints a request
  // whose transaction never ended.
  void Flush();
  // A line of the program's own, in order with the events.
  void Note(const std::string &text);

  // "EC_PLATFORM_PROTOCOL" for the GUIDs the board knows, else the GUID.
  static std::string ProtocolName(const std::string &guid);
  // The command code and its name from the board's command table.
  static std::string CommandName(uint32_t code);

private:
  void Line(const Event &event, const std::string &label, const std::string &text);
  void BusLine(const Event &event, const std::string &label, const std::string &text);
  // Ends a run of bus traffic: what was left out, then the last lines.
  void EndBusRun();

  std::ostream &out_;
  // Bus traffic since the last other line (retries, mutex polling): the
  // first entries and the last one, with a count of those left out. An entry
  // is a transaction with the lines beneath it, or a mutex access.
  static constexpr size_t kBusHead = 2;
  static constexpr size_t kBusTail = 1;
  size_t busEntries_ = 0;
  std::deque<std::string> tail_;
  // An EC request waits for the line of its transaction, which ends later.
  std::optional<std::string> pendingRequest_;
};

// Milliseconds with microsecond digits: "   12.345 ms".
std::string TimeText(uint64_t nanos);
// A trace value for people: strings without quotes, the rest as JSON.
std::string ValueText(const Event &value);

} // namespace vb
