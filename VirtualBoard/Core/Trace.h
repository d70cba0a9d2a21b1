// SPDX-License-Identifier: BSD-2-Clause-Patent
// The event stream: everything observable, each event stamped with the virtual
// time at which it happened. Written as JSON lines; the same scenario gives the
// same trace, byte for byte.
//
// An event is kept compact (its fields' numbers, text and bytes in stores that
// grow block by block, never moved) and becomes a JSON object only when someone
// reads it: a listener at once, Events() when asked. A board makes a few
// events per EC command and keeps every one; building each as JSON on the
// way cost more than the bus model did.
#pragma once

#include "Clock.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace vb {

using Event = nlohmann::ordered_json;

class Trace {
public:
  explicit Trace(const Clock &clock) : clock_(clock) {}
  Trace(const Trace &) = delete;
  Trace &operator=(const Trace &) = delete;

  // A field's value as the trace keeps it. Text and JSON values are copied
  // when the field is written; they need live only until then.
  class Value {
  public:
    Value(std::nullptr_t) {}
    template <typename T>
    requires std::same_as<T, bool> Value(T on) : kind_(on ? Kind::True : Kind::False) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) Value(T number)
        : kind_(std::is_signed_v<T> ? Kind::Signed : Kind::Unsigned),
          number_(static_cast<uint64_t>(number)) {}
    Value(const char *text) : kind_(Kind::Text), text_(text) {}
    Value(const std::string &text) : kind_(Kind::Text), text_(text) {}
    // Any other JSON value (an object, a list), kept as it is.
    Value(const Event &json) : kind_(Kind::Json), json_(&json) {}
    Value(double) = delete; // no field is fractional; say so here if one becomes

    // Written as Hex(number, digits) writes it, when the event is read.
    static Value Hex(uint64_t number, int digits = 8);
    // Written as HexBytes() writes them, when the event is read.
    static Value HexBytes(const uint8_t *data, size_t size);
    static Value HexBytes(const std::vector<uint8_t> &bytes) {
      return HexBytes(bytes.data(), bytes.size());
    }

  private:
    friend class Trace;
    // List, Object and Members only in the trace's store.
    enum class Kind : uint8_t {
      Null,
      False,
      True,
      Unsigned,
      Signed,
      Text,
      Hex,
      HexBytes,
      Json,
      List,
      Object,
      Members,
    };
    Value(Kind kind) : kind_(kind) {}

    Kind kind_ = Kind::Null;
    int digits_ = 0;
    uint64_t number_ = 0;
    std::string_view text_; // Text, or the bytes of HexBytes
    const Event *json_ = nullptr;
  };

  // Emits {"t": now, "ev": kind, ...fields}, fields in their order, each
  // written out at the call: {{"name", value}, ...}. Names are string
  // literals: the trace keeps the pointer.
  struct Field {
    const char *name;
    Value value;
  };
  void Emit(const std::string &kind, std::initializer_list<Field> fields);
  // The same for fields gathered in a JSON object; they are moved into the event.
  void Emit(const std::string &kind, Event fields = Event::object());

  // An event written field by field: for fields that depend on the case, or
  // that nest (a list of objects). Write() starts it, Emit() ends it, and
  // nothing else is emitted or read between them; fields given to a writer
  // whose event is not built (Building()) go nowhere.
  class Writer {
  public:
    Writer &Add(const char *name, const Value &value);
    // A list of objects: BeginList, then BeginObject, Add..., EndObject for
    // each, then EndList.
    Writer &BeginList(const char *name);
    Writer &BeginObject();
    Writer &EndObject() { return Close(); }
    Writer &EndList() { return Close(); }
    void Emit();

  private:
    friend class Trace;
    explicit Writer(Trace *trace) : trace_(trace) {}
    Writer &Open(const char *name, Value::Kind kind);
    Writer &Close();

    Trace *trace_;                   // nullptr: the event is only counted
    static constexpr int kDepth = 4; // nesting of lists and objects
    size_t open_[kDepth] = {};       // the slots of the lists and objects still open
    int depth_ = 0;
  };
  Writer Write(const std::string &kind);

  // Register accesses are traced only on request: they are many.
  bool MmioEnabled() const { return mmio_; }
  void EnableMmio(bool on) { mmio_ = on; }

  // Every event goes to every listener, in emission order. A listener reads
  // the event; it emits none.
  using Listener = std::function<void(const Event &)>;
  void Listen(Listener listener) { listeners_.push_back(std::move(listener)); }

  // All events kept in memory (tests and `expect` read them), as JSON.
  const std::vector<Event> &Events() const;
  void Retain(bool on) { retain_ = on; }

  // Whether an event is built at all: only when it is kept or listened to.
  // Otherwise the trace only counts it (a `fault` or `halted` event is always
  // built: it is rare and the fault tally reads it). A device whose event
  // costs much to put together asks first.
  bool Building() const { return retain_ || !listeners_.empty(); }
  // For an event whose fields cost to put together: when no event is built,
  // counts it and says so, and the caller skips the fields.
  bool OnlyCounted(const std::string &kind) {
    if (Building()) {
      return false;
    }
    Counted(kind);
    return true;
  }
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
  // Counts the event; the index of its kind, or kNotBuilt when it is not built.
  static constexpr uint32_t kNotBuilt = ~uint32_t{0};
  uint32_t Counted(const std::string &kind);
  void Store(const char *name, const Value &value);
  // The slot of a list or object whose slots follow until Close().
  size_t Open(const char *name, Value::Kind kind);
  void Close(size_t open);
  void Finish();
  // JSON for the events kept compact so far, in order; the compact ones go.
  void Build() const;
  Event BuildValue(size_t &slot) const;
  void BuildMembers(Event &object, size_t &slot, size_t end) const;

  struct KindCount {
    std::string kind;
    uint64_t count;
  };
  // An event kept compact: its slots are [first, first + slots).
  struct Record {
    Nanos t;
    uint32_t kind; // into counts_
    uint32_t first;
    uint32_t slots;
  };
  // A field, an element of a list, or a JSON object whose members are the
  // event's (Members).
  struct Slot {
    const char *name; // nullptr: an element of a list, or Members
    uint64_t number;  // the number; Text, HexBytes: offset in text_; Json,
                      // Members: index in json_; List, Object: slots inside
    uint32_t size;    // Text, HexBytes: length
    Value::Kind kind;
    uint8_t digits; // Hex
  };

  const Clock &clock_;
  bool mmio_ = false;
  bool retain_ = true;
  std::vector<Listener> listeners_;
  std::vector<KindCount> counts_; // a score of kinds: kept flat
  uint32_t faultKind_ = kNotBuilt;
  // Events as JSON, then the ones still compact. Reading turns the compact
  // ones into JSON, which is why these change under a const Events().
  mutable std::vector<Event> events_;
  mutable std::deque<Record> records_;
  mutable std::deque<Slot> slots_;
  mutable std::deque<char> text_;
  mutable std::vector<Event> json_;
};

} // namespace vb
