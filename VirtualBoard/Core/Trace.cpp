#include "Trace.h"

namespace vb {
namespace {

Trace::FaultTally &Tally() {
  static Trace::FaultTally tally;
  return tally;
}

} // namespace

const Trace::FaultTally &Trace::Faults() {
  return Tally();
}

void Trace::Emit(const std::string &kind, const Event &fields) {
  if (kind == "fault") {
    Tally().count++;
    Tally().last = fields.value("what", "");
  }
  Event event = Event::object();
  event["t"] = clock_.Now();
  event["ev"] = kind;
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    event[it.key()] = it.value();
  }
  for (const auto &listener : listeners_) {
    listener(event);
  }
  if (retain_) {
    events_.push_back(std::move(event));
  }
}

std::vector<Event> Trace::OfKind(const std::string &kind) const {
  std::vector<Event> found;
  for (const auto &event : events_) {
    if (event["ev"] == kind) {
      found.push_back(event);
    }
  }
  return found;
}

std::string Trace::Line(const Event &event) {
  return event.dump();
}

} // namespace vb
