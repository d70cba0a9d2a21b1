// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Trace.h"

#include <algorithm>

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

uint64_t Trace::Count(const std::string &kind) const {
  for (const KindCount &entry : counts_) {
    if (entry.kind == kind) {
      return entry.count;
    }
  }
  return 0;
}

bool Trace::Counted(const std::string &kind) {
  auto entry = std::find_if(counts_.begin(), counts_.end(),
                            [&](const KindCount &known) { return known.kind == kind; });
  if (entry == counts_.end()) {
    counts_.push_back({kind, 1});
  } else {
    entry->count++;
  }
  return Building() || kind == "fault" || kind == "halted";
}

void Trace::Emit(const std::string &kind, Event fields) {
  if (!Counted(kind)) {
    return;
  }
  Event event = Start(kind, fields.size());
  auto &members = *event.get_ptr<Event::object_t *>();
  if (auto *given = fields.get_ptr<Event::object_t *>()) {
    for (auto &member : *given) {
      members.emplace_back(member.first, std::move(member.second));
    }
  }
  Finish(std::move(event));
}

void Trace::Emit(const std::string &kind, std::initializer_list<Field> fields) {
  if (!Counted(kind)) {
    return;
  }
  Event event = Start(kind, fields.size());
  auto &members = *event.get_ptr<Event::object_t *>();
  for (const Field &field : fields) {
    members.emplace_back(field.name, std::move(field.value));
  }
  Finish(std::move(event));
}

// The event's time and kind come first, in an object with room for the rest.
Event Trace::Start(const std::string &kind, size_t fields) const {
  Event event = Event::object();
  auto &members = *event.get_ptr<Event::object_t *>();
  members.reserve(fields + 2);
  members.emplace_back("t", clock_.Now());
  members.emplace_back("ev", kind);
  return event;
}

void Trace::Finish(Event event) {
  if (event["ev"] == "fault") {
    Tally().count++;
    Tally().last = event.value("what", "");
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
