// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Devices/HwMutexBlock.h"

#include "Core/Hex.h"

#include <limits>

namespace vb {

HwMutexBlock::HwMutexBlock(Machine &machine) : machine_(machine) {}

// The index is worked out before the checks, but it is used only once the offset is known to be at
// or above kHwMutexFirst, on a 4-byte step and below kHwMutexCount. For example, 0x904 gives mutex
// 1, while 0x906 and 0x8FC are refused.
std::optional<uint8_t> HwMutexBlock::MutexAt(uint64_t offset, unsigned width, const char *access) {
  uint64_t index = (offset - kHwMutexFirst) / 4;
  if (offset < kHwMutexFirst || (offset - kHwMutexFirst) % 4 != 0 || index >= kHwMutexCount) {
    machine_.ModelReport(Name(), std::string(access) + " of offset " + Hex(offset, 3) +
                                     ", which is not a mutex register");
    return std::nullopt;
  }
  // A wrong width is only reported: the access still goes to the mutex.
  if (width != 8) {
    machine_.ModelReport(Name(), std::to_string(width) + "-bit " + access + " of mutex " +
                                     std::to_string(index) + ": mutex registers are one byte wide");
  }
  return static_cast<uint8_t>(index);
}

// A driver waiting for a mutex reads it again and again: the event is put
// together only when someone reads it.
void HwMutexBlock::Traced(uint8_t id, const char *op, uint8_t value) {
  machine_.trace().Emit("mutex", {{"id", id}, {"op", op}, {"value", Trace::Value::Hex(value, 2)}});
}

// Sync runs first, so any other domain's release that is due by now, and the take it allows, show
// in the value read. Misuse reads 0.
uint32_t HwMutexBlock::Read(uint64_t offset, unsigned width) {
  Sync();
  std::optional<uint8_t> id = MutexAt(offset, width, "read");
  if (!id) {
    return 0;
  }
  uint8_t value = holder_[*id];
  Traced(*id, "r", value);
  return value;
}

void HwMutexBlock::Write(uint64_t offset, unsigned width, uint32_t value) {
  Sync();
  std::optional<uint8_t> id = MutexAt(offset, width, "write");
  if (!id) {
    return;
  }
  // Only the low byte of the written value counts. Writing 0 to a free mutex stores 0, so it stays
  // free. A different non-zero value written to a held mutex matches neither branch and changes
  // nothing.
  auto owner = static_cast<uint8_t>(value);
  Traced(*id, "w", owner);
  uint8_t &holder = holder_[*id];
  if (holder == 0) {
    holder = owner;
  } else if (holder == owner) {
    // Freed can hand the mutex straight to a waiting domain. The second Sync then schedules that
    // domain's release.
    holder = 0;
    Freed(*id, machine_.clock().Now());
    Sync();
  }
}

void HwMutexBlock::TakeByOtherDomain(uint8_t id, uint8_t value, std::optional<Nanos> hold_for) {
  Sync();
  // Value 0 is refused because 0 is what a free mutex reads.
  if (id >= kHwMutexCount || value == 0) {
    machine_.ModelReport(Name(), "another domain cannot take mutex " + std::to_string(id) +
                                     " with value " + Hex(value, 2));
    return;
  }
  others_.push_back(OtherDomain{id, value, hold_for, std::nullopt});
  // Entries are kept in arrival order. If the mutex is free now, Freed gives it to the first entry
  // for this id that is not yet holding it.
  if (holder_[id] == 0) {
    Freed(id, machine_.clock().Now());
  }
  Sync();
}

uint8_t HwMutexBlock::Holder(uint8_t id) {
  Sync();
  return id < kHwMutexCount ? holder_[id] : 0;
}

// Mutex `id` became free at `at`: the first domain waiting for it takes it.
void HwMutexBlock::Freed(uint8_t id, Nanos at) {
  // The scan follows arrival order, so waiting domains take a freed mutex first come, first
  // served. Entries that already hold a mutex, which have releaseAt set, are skipped. If no entry
  // waits, the mutex stays free.
  for (OtherDomain &other : others_) {
    if (other.id == id && !other.releaseAt) {
      holder_[id] = other.value;
      // Without a time it keeps the mutex for good.
      other.releaseAt = other.holdFor ? at + *other.holdFor : std::numeric_limits<Nanos>::max();
      machine_.ModelReport(Name(), "another domain took mutex " + std::to_string(id) +
                                       " with value " + Hex(other.value, 2));
      return;
    }
  }
}

// Each pass handles the earliest due release and erases it, then scans again. The hand-over uses
// the release time rather than now. For example, A holds until 100 and B waits with holdFor 30; at
// a Sync at 150, A gives the mutex back at 100, B takes it with releaseAt 130, and the next pass
// releases B at 130.
void HwMutexBlock::Sync() {
  Nanos now = machine_.clock().Now();
  for (;;) {
    // The earliest release that is due, so that releases and the takes they
    // allow happen in time order.
    auto due = others_.end();
    for (auto it = others_.begin(); it != others_.end(); ++it) {
      if (it->releaseAt && *it->releaseAt <= now &&
          (due == others_.end() || *it->releaseAt < *due->releaseAt)) {
        due = it;
      }
    }
    if (due == others_.end()) {
      break;
    }
    OtherDomain done = *due;
    others_.erase(due);
    // The mutex is freed only if it still reads this domain's value.
    if (holder_[done.id] == done.value) {
      holder_[done.id] = 0;
      machine_.ModelReport(Name(),
                           "another domain gave mutex " + std::to_string(done.id) + " back");
      Freed(done.id, *done.releaseAt);
    }
  }
  // The wake-up goes to the earliest release still pending, or kNever if there is none.
  Nanos next = kNever;
  for (const OtherDomain &other : others_) {
    if (other.releaseAt && *other.releaseAt < next) {
      next = *other.releaseAt;
    }
  }
  machine_.Wake(this, next);
}

} // namespace vb
