// SPDX-License-Identifier: BSD-2-Clause-Patent
// The processor's view of the board: the clock, the trace and the address map,
// and the seam through which the driver image reaches them.
//
// Time. The processor is held to the board's time rules (docs/VirtualTime.md):
// - A register access costs kMmioAccessCost, a counter read kCounterReadCost,
//   a CpuPause kPauseCost, and a delay the board serves exactly its length.
// - A delay loop: in a run of counter reads from one call site with nothing
//   but pauses between them, each read costs 1/128 of the run so far once that
//   is more than kCounterReadCost. A delay then ends within 1 % of its target
//   (or one read), and a long one costs a few thousand reads, not millions. A
//   read from another call site starts a new run: each delay on its own.
// - A spin: reads that change nothing and keep returning what they returned
//   (with counter reads and writes that change nothing between them, but no
//   delay) let the processor idle until the wake-up of a device it reads:
//   by 1/128 of the spin so far at a time, and up to kSpinIdle at once towards
//   a change that is due. A time-out measured on the counter then fires within
//   1 % of its target while the device is stuck, and within 1 % or kSpinIdle
//   while a change is due; a counter read from another place than the spin's
//   last one (a time-out starting) makes the spin young again. After such a
//   step every register of the spin is read again before the next one: a spin
//   sees each change at the first access after it.
//
// Wake-ups. A device asks the machine for a wake-up at the next time its
// registers or wires change by themselves (a byte ending on the wire, a
// character leaving the UART, another domain giving a mutex back); whenever
// the clock is about to pass that time it stops there and syncs the device.
// Every event then carries the time it happened and the trace stays in time
// order. The same time bounds what a spin on the device may skip, above.
//
// Stalls. A scenario may stall the processor before a register access: for
// that time it runs none of the image's code (a timer handler, a secure-world
// excursion, another driver's notification at a higher level runs instead),
// while the devices go on through their wake-ups, in order. The access then
// finds them as they are. Both kinds of image make the same accesses, so a
// stall lands at the same place in either.
//
// Work. A read that changes nothing, repeated before its device's wake-up and
// with nothing done to the device meanwhile, is answered with the value it
// had, without asking the device; a write that changes nothing is not passed
// on (a device is always synced up to now by its wake-ups). Both are what the
// device would do: the trace and the clock are the same either way.
#pragma once

#include "Clock.h"
#include "Device.h"
#include "HostFunctions.h"
#include "Trace.h"

#include <HostSeam.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vb {

constexpr Nanos kMmioAccessCost = 100;
constexpr Nanos kCounterReadCost = 20;
constexpr Nanos kPauseCost = 5;
// The most a young spin may idle at once towards a device change that is due:
// a byte on a 50 kHz bus, or a character at 115,200 baud.
constexpr Nanos kSpinIdle = 256 * kMicrosecond;
// A single step of a scenario that keeps the processor busy longer than this
// is a hang: the board halts it.
constexpr Nanos kDefaultWatchdog = 120 * kSecond;
// CpuPause calls in a row, with nothing else between them, that make a dead loop.
constexpr uint64_t kDeadLoopPauses = 1000;

// Where and how long the processor stalls: before the `access`-th register
// access from arming on, or, given a `condition`, before the access at which
// it holds for the `occurrence`-th time (holding after it did not at the
// access before).
struct StallPoint {
  uint64_t access = 1;
  std::function<bool()> condition; // none: `access` decides
  std::string conditionName;       // the `stall` event's `when`
  uint64_t occurrence = 1;
  Nanos length = 0;
};

// Addresses from `first` to `last`, both included.
struct AddressRange {
  uint64_t first;
  uint64_t last;
};

class Machine {
public:
  Machine();
  Machine(const Machine &) = delete;
  Machine &operator=(const Machine &) = delete;

  Clock &clock() { return clock_; }
  Trace &trace() { return trace_; }

  // The device answers accesses in [base, base + size).
  void Map(uint64_t base, uint64_t size, MmioDevice *device);
  // Each mapped range as {base, size}, in address order.
  std::vector<std::pair<uint64_t, uint64_t>> Regions() const;

  // The board's functions that the image may call (boot services, protocols).
  HostFunctions &hostFunctions() { return hostFunctions_; }
  // The addresses the device of that name ("i2c6") answers; nullopt for none.
  std::optional<AddressRange> RangeOf(const std::string &device) const;
  // The names of the mapped devices, in address order.
  std::vector<std::string> DeviceNames() const;
  // `mmio` events (when the trace takes them) only for accesses in these
  // ranges; none: every access.
  void TraceMmioOnly(std::vector<AddressRange> ranges) { mmioRanges_ = std::move(ranges); }

  // `device` is synced when the clock reaches `at`, the next time its
  // registers or wires change by themselves (kNever: only an access changes
  // them); a later call replaces the device's earlier wake-up. A device asks
  // again whenever that time moves, and from its Sync().
  void Wake(MmioDevice *device, Nanos at) {
    // Most calls come from the device that asked last, for the same time again.
    if (lastWake_ < wakes_.size() && wakes_[lastWake_].device == device &&
        wakes_[lastWake_].at == at) {
      return;
    }
    Rewake(device, at);
  }
  // Moves the clock on to `when`, waking the devices due on the way.
  void AdvanceTo(Nanos when);

  uint32_t Read(uint64_t address, unsigned width);
  void Write(uint64_t address, unsigned width, uint32_t value);
  // `callSite` tells one read of the counter in the image from another (the
  // caller's return address, or the reading instruction's address).
  uint64_t ReadCounter(uint64_t callSite);
  // A busy-wait delay that the board serves: exactly this long.
  void Delay(uint64_t microseconds);
  void Pause();
  [[noreturn]] void Breakpoint();

  // Something other than the processor changed the device (an injected fault):
  // what the machine knew of its registers no longer holds.
  void DeviceChanged(const MmioDevice *device);
  // The processor starts a new piece of work (a call into the image): no spin
  // or delay loop goes on from before, nothing is known of the registers.
  void ProcessorStarts();

  // The processor stalls at that point, once; the point counts accesses from
  // now on. DisarmStall() drops a stall not yet made.
  void ArmStall(StallPoint point);
  void DisarmStall() { stall_.reset(); }

  // Emits `halted` and throws Halted.
  [[noreturn]] void Halt(const std::string &reason);
  bool halted() const { return halted_; }

  // The watchdog measures virtual time from Arm() on.
  void ArmWatchdog(Nanos budget = kDefaultWatchdog);

  // The seam to bind to an image.
  const HOST_SEAM &Seam() const { return seam_; }

  // Emits a `model` event: a device's report of misuse or an injected fault.
  void ModelReport(const std::string &device, const std::string &what);

  // What the processor has done since power-on, for the benchmarks' figures.
  struct Activity {
    uint64_t registerAccesses = 0;
    uint64_t counterReads = 0;
    uint64_t delays = 0; // served by the board
  };
  const Activity &activity() const { return activity_; }

private:
  struct Region {
    uint64_t size;
    MmioDevice *device;
  };
  // A register of the current spin and what it reads.
  struct SpinRead {
    uint64_t address;
    uint32_t value;
    MmioDevice *device;
    bool repeated;  // read again with the same value since the spin began
    bool sinceIdle; // read since the processor last idled
  };
  // The device at `address`: the last one found, most of the time.
  MmioDevice *Find(uint64_t address, uint64_t &offset) {
    if (address - lastBase_ < lastRegion_.size) {
      offset = address - lastBase_;
      return lastRegion_.device;
    }
    return Lookup(address, offset);
  }
  MmioDevice *Lookup(uint64_t address, uint64_t &offset);
  bool MmioTraced(uint64_t address) const;
  // The processor's time passes; devices due meanwhile are woken on the way.
  void Spend(Nanos cost) {
    if (clock_.Now() + cost >= nextWake_) {
      AdvanceTo(clock_.Now() + cost);
    } else {
      clock_.Advance(cost);
    }
    if (clock_.Now() > watchdogDeadline_) {
      WatchdogExpired();
    }
  }
  [[noreturn]] void WatchdogExpired();
  // Before each register access while a stall is armed: makes it if due.
  [[gnu::noinline]] void StallIfDue(const char *op, uint64_t address);
  [[gnu::noinline]] void TraceAccess(const char *op, unsigned width, uint64_t address,
                                     uint32_t value);
  [[gnu::noinline]] void Unmapped(const char *access, uint64_t address);
  // Anything but a counter read or a pause ends a delay loop's run.
  void EndCounterRun() { inCounterRun_ = false; }
  SpinRead *InSpin(uint64_t address);
  bool SpinSteady() const;
  // The spin's processor idles from `from` towards the wake-up of a device
  // it reads.
  void Idle(Nanos from);
  void NoteRead(SpinRead *seen, uint64_t address, uint32_t value, MmioDevice *device,
                bool changesNothing);
  struct WakeUp {
    MmioDevice *device;
    Nanos at;
  };
  void Rewake(MmioDevice *device, Nanos at);
  Nanos WakeOf(const MmioDevice *device) const;
  void NextWake();
  // A register's value, known until its device's wake-up.
  struct KnownRead {
    uint64_t address;
    unsigned width;
    uint32_t value;
    const MmioDevice *device;
    Nanos until; // the device's wake-up when it was read
  };
  const KnownRead *Known(uint64_t address, unsigned width) const;
  void Remember(uint64_t address, unsigned width, uint32_t value, MmioDevice *device);
  void Forget(const MmioDevice *device);

  Clock clock_;
  Trace trace_;
  std::map<uint64_t, Region> regions_;
  // The region of the last access: a driver mostly talks to one device at a time.
  uint64_t lastBase_ = 0;
  Region lastRegion_{0, nullptr};
  HOST_SEAM seam_{};
  HostFunctions hostFunctions_;
  std::vector<AddressRange> mmioRanges_;
  bool inCounterRun_ = false;
  uint64_t counterSite_ = 0;
  Nanos counterRunStart_ = 0;
  // Each register read in this spin; a handful at most, and cleared far more
  // often than filled, so kept flat.
  std::vector<SpinRead> spin_;
  Nanos spinStart_ = 0;
  // Where the spin last read the counter.
  static constexpr uint64_t kNoSite = ~uint64_t{0};
  uint64_t spinCounterSite_ = kNoSite;
  // A handful of registers at most: those a wait keeps reading.
  std::vector<KnownRead> known_;
  uint64_t pausesInRow_ = 0;
  // One entry per device that asked; a handful.
  std::vector<WakeUp> wakes_;
  size_t lastWake_ = 0; // the entry of the device that asked last
  Nanos nextWake_ = kNever;
  Nanos watchdogDeadline_ = 0;
  struct ArmedStall {
    StallPoint point;
    uint64_t accesses = 0; // made since arming
    uint64_t seen = 0;     // times the condition has come to hold
    bool held = false;     // the condition held at the last access
  };
  std::optional<ArmedStall> stall_;
  bool halted_ = false;
  Activity activity_;
};

} // namespace vb
