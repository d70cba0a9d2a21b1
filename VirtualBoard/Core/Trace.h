// SPDX-License-Identifier: BSD-2-Clause-Patent
// The event stream: everything observable, each event stamped with the virtual
// time at which it happened. Written as JSON lines; the same scenario gives the
// same trace, byte for byte.
#pragma once

#include "Clock.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vb {

using Event = nlohmann::ordered_json;

class Trace {
public:
  explicit Trace(const Clock &clock) : clock_(clock) {}

  // Emits {"t": now, "ev": kind, ...fields}. Fields keep their order; they are
  // moved into the event.
  void Emit(const std::string &kind, Event fields = Event::object());
  // The same for fields written out at the call, {{"name", value}, ...}: each
  // value goes into the event as it is, without the detour through a JSON
  // object built from the list (the board emits an event per bus transaction).
  struct Field {
    const char *name;
    mutable Event value; // moved out of the list
  };
  void Emit(const std::string &kind, std::initializer_list<Field> fields);

  // Register accesses are traced only on request: they are many.
  bool MmioEnabled() const { return mmio_; }
  void EnableMmio(bool on) { mmio_ = on; }

  // Every event goes to every listener, in emission order.
  using Listener = std::function<void(const Event &)>;
  void Listen(Listener listener) { listeners_.push_back(std::move(listener)); }

  // All events kept in memory (tests and `expect` read them).
  const std::vector<Event> &Events() const { return events_; }
  void Retain(bool on) { retain_ = on; }

  // Whether an event is built at all: only when it is kept or listened to.
  // Otherwise the trace only counts it (a `fault` or `halted` event is always
  // built: it is rare and the fault tally reads it). A device whose event
  // costs much to put together asks first.
  bool Building() const { return retain_ || !listeners_.empty(); }
  // Counts an event that is not built (when Building() is false).
  void CountOnly(const std::string &kind) { Counted(kind); }
  // Events of this kind emitted so far, built or not.
  uint64_t Count(const std::string &kind) const;

  // Events of one kind, in order.
  std::vector<Event> OfKind(const std::string &kind) const;

  // One line of JSON for an event, as the trace file holds it.
  static std::string Line(const Event &event);

  // `fault` events of every trace in this process so far, and the last one's
  // `what`: lets a test harness check all the boards of a test at its end.
  struct FaultTally {
    uint64_t count = 0;
    std::string last;
  };
  static const FaultTally &Faults();

private:
  Event Start(const std::string &kind, size_t fields) const;
  void Finish(Event event);
  // Counts the event; true when it must be built.
  bool Counted(const std::string &kind);

  struct KindCount {
    std::string kind;
    uint64_t count;
  };

  const Clock &clock_;
  bool mmio_ = false;
  bool retain_ = true;
  std::vector<Event> events_;
  std::vector<Listener> listeners_;
  std::vector<KindCount> counts_; // a score of kinds: kept flat
};

} // namespace vb
