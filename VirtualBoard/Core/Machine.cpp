#include "Machine.h"

#include "Halt.h"
#include "Hex.h"

#include <algorithm>

namespace vb {
namespace {

Machine &Self(VOID *board) {
  return *static_cast<Machine *>(board);
}

} // namespace

Machine::Machine() : trace_(clock_) {
  seam_.Board = this;
  seam_.Read8 = [](VOID *b, UINTN a) { return static_cast<UINT8>(Self(b).Read(a, 8)); };
  seam_.Read32 = [](VOID *b, UINTN a) { return static_cast<UINT32>(Self(b).Read(a, 32)); };
  seam_.Write8 = [](VOID *b, UINTN a, UINT8 v) { Self(b).Write(a, 8, v); };
  seam_.Write32 = [](VOID *b, UINTN a, UINT32 v) { Self(b).Write(a, 32, v); };
  seam_.ReadCounter = [](VOID *b) { return static_cast<UINT64>(Self(b).ReadCounter()); };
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

MmioDevice *Machine::Find(uint64_t address, uint64_t &offset) {
  if (address - lastBase_ < lastRegion_.size) {
    offset = address - lastBase_;
    return lastRegion_.device;
  }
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

void Machine::Wake(MmioDevice *device, Nanos at) {
  for (WakeUp &wake : wakes_) {
    if (wake.device == device) {
      const bool wasNext = wake.at == nextWake_;
      wake.at = at;
      if (at < nextWake_) {
        nextWake_ = at;
      } else if (wasNext) {
        NextWake();
      }
      return;
    }
  }
  wakes_.push_back(WakeUp{device, at});
  nextWake_ = std::min(nextWake_, at);
}

void Machine::NextWake() {
  nextWake_ = kNoWake;
  for (const WakeUp &wake : wakes_) {
    nextWake_ = std::min(nextWake_, wake.at);
  }
}

void Machine::AdvanceTo(Nanos when) {
  while (nextWake_ <= when) {
    const Nanos at = nextWake_;
    clock_.AdvanceTo(at);
    // A device's sync may ask for its next wake-up (and so add entries).
    for (size_t i = 0; i < wakes_.size(); i++) {
      if (wakes_[i].at <= at) {
        wakes_[i].at = kNoWake;
        wakes_[i].device->Sync();
      }
    }
    NextWake();
  }
  clock_.AdvanceTo(when);
}

void Machine::Spend(Nanos cost) {
  AdvanceTo(clock_.Now() + cost);
  if (clock_.Now() > watchdogDeadline_) {
    Halt("watchdog: the processor kept polling past the step's time budget");
  }
}

Nanos Machine::PollCost() const {
  Nanos step = pollRun_.empty() ? 0 : (clock_.Now() - pollRunStart_) / 128;
  return step > kMmioAccessCost ? step : kMmioAccessCost;
}

void Machine::NotePoll(uint64_t address, uint32_t value) {
  for (const PollRead &seen : pollRun_) {
    if (seen.address == address) {
      if (seen.value == value) {
        return;
      }
      pollRun_.clear(); // something changed: the wait made progress
      break;
    }
  }
  if (pollRun_.empty()) {
    pollRunStart_ = clock_.Now();
  }
  pollRun_.push_back(PollRead{address, value});
}

uint32_t Machine::Read(uint64_t address, unsigned width) {
  activity_.registerAccesses++;
  inCounterRun_ = false;
  pausesInRow_ = 0;
  Spend(PollCost());
  uint64_t offset = 0;
  MmioDevice *device = Find(address, offset);
  uint32_t value = 0;
  if (device == nullptr) {
    ModelReport("bus", "read of unmapped address " + Hex(address));
  } else {
    value = device->Read(offset, width);
  }
  NotePoll(address, value);
  if (trace_.MmioEnabled() && MmioTraced(address)) {
    trace_.Emit(
        "mmio",
        {{"op", "r"}, {"width", width}, {"addr", Hex(address)}, {"value", Hex(value, width / 4)}});
  }
  return value;
}

void Machine::Write(uint64_t address, unsigned width, uint32_t value) {
  activity_.registerAccesses++;
  inCounterRun_ = false;
  pausesInRow_ = 0;
  pollRun_.clear();
  Spend(kMmioAccessCost);
  if (trace_.MmioEnabled() && MmioTraced(address)) {
    trace_.Emit(
        "mmio",
        {{"op", "w"}, {"width", width}, {"addr", Hex(address)}, {"value", Hex(value, width / 4)}});
  }
  uint64_t offset = 0;
  MmioDevice *device = Find(address, offset);
  if (device == nullptr) {
    ModelReport("bus", "write of unmapped address " + Hex(address));
    return;
  }
  device->Write(offset, width, value);
}

uint64_t Machine::ReadCounter() {
  activity_.counterReads++;
  pausesInRow_ = 0;
  pollRun_.clear();
  if (!inCounterRun_) {
    inCounterRun_ = true;
    counterRunStart_ = clock_.Now();
  }
  Nanos step = (clock_.Now() - counterRunStart_) / 128;
  Spend(step > kCounterReadCost ? step : kCounterReadCost);
  return clock_.Now();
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

void Machine::ModelReport(const std::string &device, const std::string &what) {
  trace_.Emit("model", {{"device", device}, {"what", what}});
}

} // namespace vb
