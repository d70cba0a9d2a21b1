// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Trace.h"

#include "Hex.h"

namespace vb {
namespace {

// A function-local static: one tally shared by every Trace in the process, made on first use.
Trace::FaultTally &Tally() {
  static Trace::FaultTally tally;
  return tally;
}

} // namespace

const Trace::FaultTally &Trace::Faults() {
  return Tally();
}

// --- values

Trace::Value Trace::Value::Hex(uint64_t number, int digits) {
  Value value(Kind::Hex);
  value.number_ = number;
  value.digits_ = digits;
  return value;
}

Trace::Value Trace::Value::HexBytes(const uint8_t *data, size_t size) {
  Value value(Kind::HexBytes);
  value.text_ = std::string_view(reinterpret_cast<const char *>(data), size);
  return value;
}

// --- counting

uint64_t Trace::Count(const std::string &kind) const {
  for (const KindCount &entry : counts_) {
    if (entry.kind == kind) {
      return entry.count;
    }
  }
  return 0;
}

// Counts every event of the kind, even one that is never built. A "fault" kind remembers its index
// on first sight so that Finish can recognise faults by index alone.
uint32_t Trace::Counted(const std::string &kind) {
  uint32_t index = 0;
  while (index < counts_.size() && counts_[index].kind != kind) {
    index++;
  }
  if (index == counts_.size()) {
    counts_.push_back({kind, 0});
    if (kind == "fault") {
      faultKind_ = index;
    }
  }
  counts_[index].count++;
  // Faults and "halted" are always recorded, even while nothing else is built, so the fault tally
  // and the halt reason are never lost.
  return Building() || index == faultKind_ || kind == "halted" ? index : kNotBuilt;
}

// --- writing

Trace::Writer Trace::Write(const std::string &kind) {
  const uint32_t index = Counted(kind);
  if (index == kNotBuilt) {
    // A writer with no trace makes Add, Open, Close and Emit do nothing, but the event has still
    // been counted.
    return Writer(nullptr);
  }
  // The record's slots start at the current end of slots_; Finish sets how many belong to it.
  records_.push_back(Record{clock_.Now(), index, static_cast<uint32_t>(slots_.size()), 0});
  return Writer(this);
}

void Trace::Store(const char *name, const Value &value) {
  Slot slot{name, value.number_, 0, value.kind_, static_cast<uint8_t>(value.digits_)};
  switch (value.kind_) {
  case Value::Kind::Text:
  case Value::Kind::HexBytes:
    // Text bytes are copied into the shared text_ pool, with the offset in number and the length
    // in size, so the caller's bytes need only live until this call.
    slot.number = text_.size();
    slot.size = static_cast<uint32_t>(value.text_.size());
    text_.insert(text_.end(), value.text_.begin(), value.text_.end());
    break;
  case Value::Kind::Json:
    slot.number = json_.size();
    json_.push_back(*value.json_);
    break;
  default:
    break;
  }
  slots_.push_back(slot);
}

size_t Trace::Open(const char *name, Value::Kind kind) {
  slots_.push_back(Slot{name, 0, 0, kind, 0});
  return slots_.size() - 1;
}

void Trace::Close(size_t open) {
  // Records how many slots follow the opened one. For example, an Open at slot 4 followed by
  // values at slots 5 and 6 gets 2, and BuildValue then reads exactly those as its contents.
  slots_[open].number = slots_.size() - open - 1;
}

Trace::Writer &Trace::Writer::Add(const char *name, const Value &value) {
  if (trace_ != nullptr) {
    trace_->Store(name, value);
  }
  return *this;
}

Trace::Writer &Trace::Writer::Open(const char *name, Value::Kind kind) {
  // Nesting past kDepth is not recorded, and a Close with nothing open is ignored.
  if (trace_ != nullptr && depth_ < kDepth) {
    open_[depth_++] = trace_->Open(name, kind);
  }
  return *this;
}

Trace::Writer &Trace::Writer::BeginList(const char *name) {
  return Open(name, Value::Kind::List);
}

Trace::Writer &Trace::Writer::BeginObject() {
  return Open(nullptr, Value::Kind::Object);
}

Trace::Writer &Trace::Writer::Close() {
  if (trace_ != nullptr && depth_ > 0) {
    trace_->Close(open_[--depth_]);
  }
  return *this;
}

void Trace::Writer::Emit() {
  if (trace_ != nullptr) {
    trace_->Finish();
    // Clearing the pointer makes a second Emit do nothing.
    trace_ = nullptr;
  }
}

void Trace::Emit(const std::string &kind, std::initializer_list<Field> fields) {
  Writer event = Write(kind);
  for (const Field &field : fields) {
    event.Add(field.name, field.value);
  }
  event.Emit();
}

void Trace::Emit(const std::string &kind, Event fields) {
  Writer event = Write(kind);
  if (event.trace_ != nullptr && fields.is_object() && !fields.empty()) {
    // A Members slot copies the object's members into the event itself when it is built, rather
    // than adding one nested value.
    slots_.push_back(Slot{nullptr, json_.size(), 0, Value::Kind::Members, 0});
    json_.push_back(std::move(fields));
  }
  event.Emit();
}

// Kept compact until read, unless someone reads it now: a listener, or the
// fault tally.
void Trace::Finish() {
  Record &record = records_.back();
  record.slots = static_cast<uint32_t>(slots_.size() - record.first);
  const bool fault = record.kind == faultKind_;
  // A retained event with no listener and no fault stays as compact slots until someone reads the
  // trace.
  if (retain_ && listeners_.empty() && !fault) {
    return;
  }
  // Build turns every pending record into an event, in order, so events_.back() is this one.
  Build();
  const Event &event = events_.back();
  if (fault) {
    Tally().count++;
    Tally().last = event.value("what", "");
  }
  for (const auto &listener : listeners_) {
    listener(event);
  }
  if (!retain_) {
    events_.pop_back();
  }
}

// --- reading

const std::vector<Event> &Trace::Events() const {
  if (!records_.empty()) {
    Build();
  }
  return events_;
}

void Trace::Build() const {
  for (const Record &record : records_) {
    Event event = Event::object();
    auto &members = *event.get_ptr<Event::object_t *>();
    // The two extra entries are "t" and "ev". The slot count includes nested slots, so it is only
    // an upper bound.
    members.reserve(record.slots + 2);
    members.emplace_back("t", record.t);
    members.emplace_back("ev", counts_[record.kind].kind);
    size_t slot = record.first;
    BuildMembers(event, slot, record.first + record.slots);
    events_.push_back(std::move(event));
  }
  // The pools can only be cleared after every record is built, because the slots hold offsets into
  // them and their JSON values have been moved out.
  records_.clear();
  slots_.clear();
  text_.clear();
  json_.clear();
}

void Trace::BuildMembers(Event &object, size_t &slot, size_t end) const {
  auto &members = *object.get_ptr<Event::object_t *>();
  while (slot < end) {
    if (slots_[slot].kind == Value::Kind::Members) {
      for (auto &member : *json_[slots_[slot].number].get_ptr<Event::object_t *>()) {
        members.emplace_back(member.first, std::move(member.second));
      }
      slot++;
      continue;
    }
    const char *name = slots_[slot].name;
    Event value = BuildValue(slot);
    members.emplace_back(name, std::move(value));
  }
}

Event Trace::BuildValue(size_t &slot) const {
  const Slot &at = slots_[slot++];
  const auto text = [&] {
    const auto first = text_.begin() + static_cast<std::ptrdiff_t>(at.number);
    return std::string(first, first + at.size);
  };
  switch (at.kind) {
  case Value::Kind::Null:
    return nullptr;
  case Value::Kind::False:
    return false;
  case Value::Kind::True:
    return true;
  case Value::Kind::Unsigned:
    return at.number;
  case Value::Kind::Signed:
    return static_cast<int64_t>(at.number);
  case Value::Kind::Text:
    return text();
  case Value::Kind::Hex:
    return vb::Hex(at.number, at.digits);
  case Value::Kind::HexBytes: {
    const std::string bytes = text();
    return vb::HexBytes(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
  }
  case Value::Kind::Json:
    // Moving out is possible because each JSON value is read once and the pool is cleared after
    // the build.
    return std::move(json_[at.number]);
  case Value::Kind::List: {
    Event list = Event::array();
    const size_t end = slot + at.number;
    while (slot < end) {
      list.push_back(BuildValue(slot));
    }
    return list;
  }
  case Value::Kind::Object: {
    Event object = Event::object();
    BuildMembers(object, slot, slot + at.number);
    return object;
  }
  case Value::Kind::Members:
    break; // only among an object's members
  }
  return nullptr;
}

std::vector<Event> Trace::OfKind(const std::string &kind) const {
  std::vector<Event> found;
  for (const auto &event : Events()) {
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
