// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Machine.h"

#include "Halt.h"
#include "Hex.h"

#include <algorithm>

namespace vb {
namespace {

Machine &Self(VOID *board) {
  return *static_cast<Machine *>(board);
}

// A run of counter reads or a spin that has lasted this many steps' worth of
// time advances by this fraction of itself: a wait it ends overshoots by less
// than 1 %.
constexpr Nanos kRunFraction = 128;

} // namespace

Machine::Machine() : trace_(clock_) {
  seam_.Board = this;
  seam_.Read8 = [](VOID *b, UINTN a) { return static_cast<UINT8>(Self(b).Read(a, 8)); };
  seam_.Read32 = [](VOID *b, UINTN a) { return static_cast<UINT32>(Self(b).Read(a, 32)); };
  seam_.Write8 = [](VOID *b, UINTN a, UINT8 v) { Self(b).Write(a, 8, v); };
  seam_.Write32 = [](VOID *b, UINTN a, UINT32 v) { Self(b).Write(a, 32, v); };
  seam_.ReadCounter = [](VOID *b, UINTN site) {
    return static_cast<UINT64>(Self(b).ReadCounter(site));
  };
  seam_.Delay = [](VOID *b, UINTN us) { Self(b).Delay(us); };
  seam_.Pause = [](VOID *b) { Self(b).Pause(); };
  seam_.Breakpoint = [](VOID *b) { Self(b).Breakpoint(); };
  ArmWatchdog();
}

void Machine::Map(uint64_t base, uint64_t size, MmioDevice *device) {
  regions_[base] = Region{size, device};
  lastRegion_ = Region{0, nullptr};
}

std::vector<std::pair<uint64_t, uint64_t>> Machine::Regions() const {
  std::vector<std::pair<uint64_t, uint64_t>> regions;
  for (const auto &[base, region] : regions_) {
    regions.emplace_back(base, region.size);
  }
  return regions;
}

std::optional<AddressRange> Machine::RangeOf(const std::string &device) const {
  for (const auto &[base, region] : regions_) {
    if (region.device->Name() == device) {
      return AddressRange{base, base + region.size - 1};
    }
  }
  return std::nullopt;
}

std::vector<std::string> Machine::DeviceNames() const {
  std::vector<std::string> names;
  for (const auto &[base, region] : regions_) {
    names.push_back(region.device->Name());
  }
  return names;
}

bool Machine::MmioTraced(uint64_t address) const {
  if (mmioRanges_.empty()) {
    return true;
  }
  return std::any_of(mmioRanges_.begin(), mmioRanges_.end(), [address](const AddressRange &range) {
    return address >= range.first && address <= range.last;
  });
}

MmioDevice *Machine::Lookup(uint64_t address, uint64_t &offset) {
  auto it = regions_.upper_bound(address);
  if (it == regions_.begin()) {
    return nullptr;
  }
  --it;
  if (address - it->first >= it->second.size) {
    return nullptr;
  }
  offset = address - it->first;
  lastBase_ = it->first;
  lastRegion_ = it->second;
  return it->second.device;
}

void Machine::WatchdogExpired() {
  Halt("watchdog: the processor kept polling past the step's time budget");
}

// --- wake-ups

Nanos Machine::WakeOf(const MmioDevice *device) const {
  for (const WakeUp &wake : wakes_) {
    if (wake.device == device) {
      return wake.at;
    }
  }
  return kNever; // never asked: only an access changes it
}

void Machine::Rewake(MmioDevice *device, Nanos at) {
  if (lastWake_ >= wakes_.size() || wakes_[lastWake_].device != device) {
    lastWake_ = 0;
    while (lastWake_ < wakes_.size() && wakes_[lastWake_].device != device) {
      lastWake_++;
    }
    if (lastWake_ == wakes_.size()) {
      wakes_.push_back(WakeUp{device, kNever});
    }
  }
  WakeUp &wake = wakes_[lastWake_];
  if (at == wake.at) {
    return;
  }
  if (at < wake.at) {
    Forget(device); // a change sooner than the values known were good until
  }
  const bool wasNext = wake.at == nextWake_;
  wake.at = at;
  if (at < nextWake_) {
    nextWake_ = at;
  } else if (wasNext) {
    NextWake();
  }
}

void Machine::NextWake() {
  nextWake_ = kNever;
  for (const WakeUp &wake : wakes_) {
    nextWake_ = std::min(nextWake_, wake.at);
  }
}

void Machine::AdvanceTo(Nanos when) {
  while (nextWake_ <= when) {
    const Nanos at = nextWake_;
    clock_.AdvanceTo(at);
    // A device's sync asks for its next wake-up (and may add entries).
    for (size_t i = 0; i < wakes_.size(); i++) {
      if (wakes_[i].at <= at) {
        wakes_[i].at = kNever;
        wakes_[i].device->Sync();
      }
    }
    NextWake();
  }
  clock_.AdvanceTo(when);
}

// --- spins

// The helpers of Read() below are inline: they run on every register read.
inline Machine::SpinRead *Machine::InSpin(uint64_t address) {
  for (SpinRead &read : spin_) {
    if (read.address == address) {
      return &read;
    }
  }
  return nullptr;
}

// Every register of the spin has kept its value and been read again since the
// processor last idled.
inline bool Machine::SpinSteady() const {
  for (const SpinRead &read : spin_) {
    if (!read.repeated || !read.sinceIdle) {
      return false;
    }
  }
  return true;
}

void Machine::Idle(Nanos from) {
  Nanos next = kNever;
  MmioDevice *asked = nullptr;
  for (SpinRead &read : spin_) {
    if (read.device != asked) {
      asked = read.device;
      next = std::min(next, WakeOf(read.device));
    }
    read.sinceIdle = false;
  }
  // A spin idles by 1/128 of its age at a time, and up to kSpinIdle at once
  // towards a change that is due.
  Nanos most = (from - spinStart_) / kRunFraction;
  if (next != kNever) {
    most = std::max(most, kSpinIdle);
  }
  const Nanos until = std::min(next, from + most);
  if (until > clock_.Now()) {
    Spend(until - clock_.Now());
  }
}

inline void Machine::NoteRead(SpinRead *seen, uint64_t address, uint32_t value, MmioDevice *device,
                              bool changesNothing) {
  if (!changesNothing) {
    spin_.clear();
    return;
  }
  if (seen != nullptr) {
    if (seen->value == value) {
      seen->repeated = true;
      seen->sinceIdle = true;
      return;
    }
    spin_.clear(); // something changed: the wait made progress
  }
  if (spin_.empty()) {
    spinStart_ = clock_.Now();
    spinCounterSite_ = kNoSite;
  }
  spin_.push_back(SpinRead{address, value, device, false, true});
}

// --- registers known without asking

inline const Machine::KnownRead *Machine::Known(uint64_t address, unsigned width) const {
  for (const KnownRead &known : known_) {
    if (known.address == address && known.width == width) {
      return clock_.Now() < known.until ? &known : nullptr;
    }
  }
  return nullptr;
}

void Machine::Remember(uint64_t address, unsigned width, uint32_t value, MmioDevice *device) {
  const Nanos until = WakeOf(device);
  for (KnownRead &known : known_) {
    if (known.address == address && known.width == width) {
      known = KnownRead{address, width, value, device, until};
      return;
    }
  }
  known_.push_back(KnownRead{address, width, value, device, until});
}

void Machine::Forget(const MmioDevice *device) {
  std::erase_if(known_, [device](const KnownRead &known) { return known.device == device; });
}

void Machine::DeviceChanged(const MmioDevice *device) {
  Forget(device);
  if (std::any_of(spin_.begin(), spin_.end(),
                  [device](const SpinRead &read) { return read.device == device; })) {
    spin_.clear();
  }
}

void Machine::ProcessorStarts() {
  known_.clear();
  spin_.clear();
  EndCounterRun();
  pausesInRow_ = 0;
}

// --- the processor's operations

uint32_t Machine::Read(uint64_t address, unsigned width) {
  if (stall_) {
    StallIfDue("r", address);
  }
  activity_.registerAccesses++;
  EndCounterRun();
  pausesInRow_ = 0;
  const Nanos from = clock_.Now();
  Spend(kMmioAccessCost);
  uint64_t offset = 0;
  MmioDevice *device = Find(address, offset);
  SpinRead *seen = spin_.empty() ? nullptr : InSpin(address);
  if (seen != nullptr && SpinSteady()) {
    Idle(from);
  }
  uint32_t value = 0;
  bool changesNothing = false;
  if (const KnownRead *known = Known(address, width)) {
    value = known->value;
    changesNothing = true;
  } else if (device == nullptr) {
    Unmapped("read", address);
  } else {
    changesNothing = device->ReadChangesNothing(offset, width);
    value = device->Read(offset, width);
    if (changesNothing) {
      Remember(address, width, value, device);
    } else {
      Forget(device);
    }
  }
  NoteRead(seen, address, value, device, changesNothing);
  if (trace_.MmioEnabled() && MmioTraced(address)) {
    TraceAccess("r", width, address, value);
  }
  return value;
}

void Machine::Write(uint64_t address, unsigned width, uint32_t value) {
  if (stall_) {
    StallIfDue("w", address);
  }
  activity_.registerAccesses++;
  EndCounterRun();
  pausesInRow_ = 0;
  Spend(kMmioAccessCost);
  if (trace_.MmioEnabled() && MmioTraced(address)) {
    TraceAccess("w", width, address, value);
  }
  uint64_t offset = 0;
  MmioDevice *device = Find(address, offset);
  if (device == nullptr) {
    spin_.clear();
    Unmapped("write", address);
    return;
  }
  if (device->WriteChangesNothing(offset, width, value)) {
    return; // the device is synced up to now by its wake-ups: nothing to pass on
  }
  spin_.clear();
  Forget(device);
  device->Write(offset, width, value);
}

uint64_t Machine::ReadCounter(uint64_t callSite) {
  activity_.counterReads++;
  pausesInRow_ = 0;
  if (inCounterRun_) {
    spin_.clear(); // two counter reads in a row: a delay, not a spin
  } else if (!spin_.empty() && callSite != spinCounterSite_) {
    // The spin's loop reads the counter at one place; a read elsewhere starts
    // timing something new (a retry), which the spin's idling must respect.
    spinCounterSite_ = callSite;
    spinStart_ = clock_.Now();
  }
  if (!inCounterRun_ || callSite != counterSite_) {
    inCounterRun_ = true;
    counterSite_ = callSite;
    counterRunStart_ = clock_.Now();
  }
  Nanos step = (clock_.Now() - counterRunStart_) / kRunFraction;
  Spend(std::max(step, kCounterReadCost));
  return clock_.Now();
}

void Machine::Delay(uint64_t microseconds) {
  activity_.delays++;
  EndCounterRun();
  pausesInRow_ = 0;
  spin_.clear();
  // Far longer than any watchdog: the clock is only kept from wrapping.
  constexpr uint64_t kLongest = kNever / 2 / kMicrosecond;
  Spend(std::min(microseconds, kLongest) * kMicrosecond);
}

void Machine::Pause() {
  Spend(kPauseCost);
  if (++pausesInRow_ >= kDeadLoopPauses) {
    Halt("dead loop");
  }
}

void Machine::Breakpoint() {
  Halt("breakpoint");
}

// --- stalls

void Machine::ArmStall(StallPoint point) {
  stall_ = ArmedStall{std::move(point)};
}

void Machine::StallIfDue(const char *op, uint64_t address) {
  ArmedStall &armed = *stall_;
  armed.accesses++;
  bool due = armed.accesses == armed.point.access;
  if (armed.point.condition) {
    const bool holds = armed.point.condition();
    armed.seen += holds && !armed.held ? 1 : 0;
    armed.held = holds;
    due = holds && armed.seen == armed.point.occurrence;
  }
  if (!due) {
    return;
  }
  const StallPoint point = std::move(armed.point);
  Event fields = Event::object();
  fields["us"] = point.length / kMicrosecond;
  fields["access"] = armed.accesses;
  fields["op"] = op;
  fields["addr"] = Hex(address);
  if (point.condition) {
    fields["when"] = point.conditionName;
  }
  trace_.Emit("stall", std::move(fields));
  stall_.reset();
  // Other code runs meanwhile: no delay loop or spin of the image goes on
  // across it, and the devices' wake-ups move the clock on, in order.
  EndCounterRun();
  pausesInRow_ = 0;
  spin_.clear();
  Spend(point.length);
}

void Machine::Halt(const std::string &reason) {
  if (!halted_) {
    halted_ = true;
    trace_.Emit("halted", {{"reason", reason}});
  }
  throw Halted(reason);
}

void Machine::ArmWatchdog(Nanos budget) {
  watchdogDeadline_ = clock_.Now() + budget;
}

// Out of line, so that the accesses' common path stays small.
void Machine::TraceAccess(const char *op, unsigned width, uint64_t address, uint32_t value) {
  trace_.Emit("mmio", {{"op", op},
                       {"width", width},
                       {"addr", Trace::Value::Hex(address)},
                       {"value", Trace::Value::Hex(value, static_cast<int>(width / 4))}});
}

void Machine::Unmapped(const char *access, uint64_t address) {
  ModelReport("bus", std::string(access) + " of unmapped address " + Hex(address));
}

void Machine::ModelReport(const std::string &device, const std::string &what) {
  trace_.Emit("model", {{"device", device}, {"what", what}});
}

} // namespace vb
