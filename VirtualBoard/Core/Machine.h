// The processor's view of the board: the clock, the trace and the address map,
// and the seam through which the driver image reaches them.
//
// Time. Every register access costs kMmioAccessCost. A counter read costs
// kCounterReadCost, except in a run of counter reads with no register access
// between them (a delay loop): there each read advances the clock by 1/128 of
// the run so far, if that is more. A delay then overshoots its target by less
// than 1 %, and a long wait costs a few thousand reads instead of millions.
// Register polling gets the same treatment: in a run of reads with no write
// and no counter read between them, in which every register keeps reading the
// value it read before, each read costs 1/128 of the run so far, if that is
// more than kMmioAccessCost. The first 128 polls cost exactly what they would;
// a poll that waits for ever reaches the watchdog in a few thousand reads.
//
// Wake-ups. A model that advances lazily would report what happened on its
// wires (a stop condition, a console line) only at its next access, stamped
// with that later time. So a model asks for a wake-up at the time of its next
// wire event, and whenever the clock is about to pass that time it stops
// there and syncs the model: every event carries the time it happened and the
// trace stays in time order. What the processor observes does not change.
#pragma once

#include "Clock.h"
#include "Device.h"
#include "HostFunctions.h"
#include "Trace.h"

#include <HostSeam.h>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vb {

constexpr Nanos kMmioAccessCost = 100;
constexpr Nanos kCounterReadCost = 20;
constexpr Nanos kPauseCost = 5;
// A single step of a scenario that keeps the processor busy longer than this
// is a hang: the board halts it.
constexpr Nanos kDefaultWatchdog = 120 * kSecond;
// CpuPause calls in a row, with nothing else between them, that make a dead loop.
constexpr uint64_t kDeadLoopPauses = 1000;
// A wake-up time that never comes.
constexpr Nanos kNoWake = std::numeric_limits<Nanos>::max();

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

  // `device` is synced when the clock reaches `at` (kNoWake: not at all); a
  // later call replaces the device's earlier wake-up.
  void Wake(MmioDevice *device, Nanos at);
  // Moves the clock on to `when`, waking the devices due on the way.
  void AdvanceTo(Nanos when);

  uint32_t Read(uint64_t address, unsigned width);
  void Write(uint64_t address, unsigned width, uint32_t value);
  uint64_t ReadCounter();
  void Pause();
  [[noreturn]] void Breakpoint();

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
  };
  const Activity &activity() const { return activity_; }

private:
  struct Region {
    uint64_t size;
    MmioDevice *device;
  };
  struct PollRead {
    uint64_t address;
    uint32_t value;
  };
  struct WakeUp {
    MmioDevice *device;
    Nanos at;
  };
  MmioDevice *Find(uint64_t address, uint64_t &offset);
  bool MmioTraced(uint64_t address) const;
  void Spend(Nanos cost);
  // The cost of a read in the current poll run; the run notes what it read.
  Nanos PollCost() const;
  void NotePoll(uint64_t address, uint32_t value);
  void NextWake();

  Clock clock_;
  Trace trace_;
  std::map<uint64_t, Region> regions_;
  // The region of the last access: a driver mostly talks to one device at a time.
  uint64_t lastBase_ = 0;
  Region lastRegion_{0, nullptr};
  HOST_SEAM seam_{};
  HostFunctions hostFunctions_;
  std::vector<AddressRange> mmioRanges_;
  Nanos counterRunStart_ = 0;
  bool inCounterRun_ = false;
  Nanos pollRunStart_ = 0;
  // Each address read in this run and the value it read; a handful at most,
  // and cleared far more often than filled, so kept flat.
  std::vector<PollRead> pollRun_;
  uint64_t pausesInRow_ = 0;
  // One entry per device that asked; a handful.
  std::vector<WakeUp> wakes_;
  Nanos nextWake_ = kNoWake;
  Nanos watchdogDeadline_ = 0;
  bool halted_ = false;
  Activity activity_;
};

} // namespace vb
