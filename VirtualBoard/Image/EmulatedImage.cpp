// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Image/EmulatedImage.h"

#include "Core/Hex.h"
#include "Image/HostPages.h"
#include "Image/LinkerMap.h"
#include "Image/PeLoader.h"
#include "Image/StandIns.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <sys/mman.h>

namespace vb {
namespace {

constexpr uint64_t kStackSize = uint64_t{256} * 1024;
// The emulator numbers its RAM in the order it is mapped and, once it has
// translated code anywhere in 4 MiB of that numbering, keeps a descriptor for
// each page there. Every store to RAM (this build of the emulator never marks
// a page dirty, so none takes the fast path) looks for translated code on its
// page, and does much less where the page has no descriptor: the image's
// code is mapped first, then this much that nothing reaches, then its data,
// its stack and the host's pages.
constexpr uint64_t kCodeApart = uint64_t{4} << 20;
// Runs of host memory kept in view from call to call: a board that keeps
// allocating (a trace held in memory) moves its buffers on through the heap.
constexpr size_t kMostVisibleRuns = 8;
// Host memory comes into view a window at a time, at most: aligned, of the
// host's one mapping, and small enough for the kernel to be asked of it whole.
constexpr uint64_t kHostWindow = uint64_t{2} << 20;
constexpr size_t kArgumentRegisters = HostFunctions::kMaxArguments;
constexpr int kX[kArgumentRegisters] = {UC_ARM64_REG_X0, UC_ARM64_REG_X1, UC_ARM64_REG_X2,
                                        UC_ARM64_REG_X3, UC_ARM64_REG_X4, UC_ARM64_REG_X5,
                                        UC_ARM64_REG_X6, UC_ARM64_REG_X7};

// The widest access the emulator hands a device as one access; wider ones it
// splits into several.
constexpr int kWidestDeviceAccess = 4;

// Exceptions the emulator reports by number (the CPU model's own).
constexpr uint32_t kExceptionUndefined = 1;
constexpr uint32_t kExceptionSupervisorCall = 2;
constexpr uint32_t kExceptionBreakpoint = 7;

// RET (to X30), little-endian as the image holds it.
constexpr uint32_t kReturn = 0xD65F03C0;

// The byte offset of an immediate branch's target (B, BL, B.cond, CBZ, CBNZ,
// TBZ, TBNZ), as A64 encodes it.
std::optional<int64_t> BranchOffset(uint32_t insn) {
  auto field = [&](int low, int bits) {
    const uint64_t value = (insn >> low) & ((uint64_t{1} << bits) - 1);
    const uint64_t sign = uint64_t{1} << (bits - 1);
    return static_cast<int64_t>((value ^ sign) - sign) * 4;
  };
  if ((insn & 0x7C000000) == 0x14000000) { // B, BL
    return field(0, 26);
  }
  if ((insn & 0xFF000010) == 0x54000000 || (insn & 0x7E000000) == 0x34000000) {
    return field(5, 19); // B.cond; CBZ, CBNZ
  }
  if ((insn & 0x7E000000) == 0x36000000) { // TBZ, TBNZ
    return field(5, 14);
  }
  return std::nullopt;
}

// CNTPCT_EL0 as MRS encodes it.
bool IsPhysicalCount(const uc_arm64_cp_reg &reg) {
  return reg.op0 == 3 && reg.op1 == 3 && reg.crn == 14 && reg.crm == 0 && reg.op2 == 1;
}

std::string SystemRegisterName(const uc_arm64_cp_reg &reg) {
  return "S" + std::to_string(reg.op0) + "_" + std::to_string(reg.op1) + "_C" +
         std::to_string(reg.crn) + "_C" + std::to_string(reg.crm) + "_" + std::to_string(reg.op2);
}

} // namespace

struct EmulatedImage::Engine {
  // Why the processor stopped, when it was not by returning.
  enum class Stop { kNone, kJump, kFault };
  struct MmioRun {
    Engine *engine;
    uint64_t base;
    uint64_t size;
  };
  struct StandInHook {
    Engine *engine;
    size_t index;
    uint64_t address;
  };

  std::string path;
  std::unique_ptr<LoadedPe> pe;
  LinkerMap map;
  Machine *machine = nullptr;
  uc_engine *uc = nullptr;

  uint8_t *stackArea = nullptr; // a guard page, then the stack
  void *codeApart = nullptr;    // reserved, never accessible: see kCodeApart
  uint64_t stackTop = 0;
  uint64_t returnAddress = 0; // in the guard page: nothing can run there

  std::vector<std::pair<uint64_t, std::vector<uint8_t>>> writable; // as loaded, for Reset
  std::vector<std::unique_ptr<MmioRun>> mmio;
  uc_hook deviceCheck = 0; // width and alignment of every device access
  std::vector<std::unique_ptr<StandInHook>> standIns;
  HostPages hostPages;
  struct HostRun {
    uint64_t start;
    uint64_t end;
  };
  std::vector<HostRun> visibleHostRuns; // host memory the emulator maps
  int depth = 0; // calls into the image under way, nested through host functions

  Stop stop = Stop::kNone;
  uint64_t jumpTarget = 0;
  std::string faultWhat;
  std::optional<uint64_t> faultPc;
  std::exception_ptr error; // thrown by the board inside a hook, rethrown outside

  ~Engine() {
    if (uc != nullptr) {
      uc_close(uc);
    }
    if (stackArea != nullptr) {
      munmap(stackArea, kPageSize + kStackSize);
    }
    if (codeApart != nullptr) {
      munmap(codeApart, kCodeApart);
    }
  }

  bool Stopping() const { return stop != Stop::kNone || error; }

  uint64_t Register(int reg) const {
    uint64_t value = 0;
    uc_reg_read(uc, reg, &value);
    return value;
  }
  void SetRegister(int reg, uint64_t value) { uc_reg_write(uc, reg, &value); }
  // Several registers in one call to the emulator (which takes its list of
  // registers as writable, though it only reads it).
  template <size_t N> void WriteRegisters(const int (&regs)[N], uint64_t (&values)[N]) {
    void *pointers[N];
    for (size_t i = 0; i < N; i++) {
      pointers[i] = &values[i];
    }
    uc_reg_write_batch(uc, const_cast<int *>(regs), pointers, static_cast<int>(N));
  }
  // X0 onwards, `count` of them.
  void ReadArguments(Word (&words)[kArgumentRegisters], size_t count) const {
    void *pointers[kArgumentRegisters];
    for (size_t i = 0; i < count; i++) {
      pointers[i] = &words[i];
    }
    uc_reg_read_batch(uc, const_cast<int *>(kX), pointers, static_cast<int>(count));
  }

  void Check(uc_err err, const std::string &what) const {
    if (err != UC_ERR_OK) {
      throw std::runtime_error("cannot run the driver image " + path + ": " + what + ": " +
                               uc_strerror(err));
    }
  }

  // Hooks may not let anything unwind through the emulator: they keep what
  // the board threw and stop the processor.
  template <class F> auto Guarded(F &&call) -> decltype(call()) {
    try {
      return call();
    } catch (...) {
      error = std::current_exception();
      uc_emu_stop(uc);
      return decltype(call())();
    }
  }

  void StopForFault(const std::string &what, std::optional<uint64_t> pc) {
    if (Stopping()) {
      return;
    }
    stop = Stop::kFault;
    faultWhat = what;
    faultPc = pc;
    uc_emu_stop(uc);
  }

  std::string Place(uint64_t pc) const {
    if (!pe->Contains(pc)) {
      return "";
    }
    return map.Describe(static_cast<uint32_t>(pc - reinterpret_cast<uintptr_t>(pe->base())));
  }

  // An address as the linker map writes it (the image at its preferred
  // base), so that a trace does not depend on where the image was placed;
  // others as they are.
  uint64_t MapAddress(uint64_t address) const {
    return pe->Contains(address)
               ? address - reinterpret_cast<uintptr_t>(pe->base()) + pe->preferredBase()
               : address;
  }

  // The processor took an exception that firmware would not return from.
  [[noreturn]] void Fault(const std::string &what, uint64_t pc) {
    const std::string place = Place(pc);
    Event fields = {{"what", what}, {"pc", Hex(MapAddress(pc))}, {"symbol", place}};
    machine->trace().Emit("fault", fields);
    machine->Halt("exception: " + what + (place.empty() ? "" : " at " + place));
  }

  // A page of the host's memory that the image touched for the first time,
  // shown with the rest of its window that the same mapping of the host's
  // holds, the runs already shown there merged in: each change to the
  // emulator's memory map costs more than a command, so the board's tables,
  // its heap and the callers' buffers come into view a few runs in all and
  // stay while the host keeps them.
  bool ShowHostPage(uint64_t address) {
    const uint64_t page = address & ~(kPageSize - 1);
    const uint64_t imageBase = reinterpret_cast<uintptr_t>(pe->base());
    const uint64_t stackBase = reinterpret_cast<uintptr_t>(stackArea);
    if (pe->Contains(page) || page - stackBase < kPageSize + kStackSize) {
      return false;
    }
    const HostPages::Mapping mapping = hostPages.MappingOf(page);
    if (mapping.access == HostPages::Access::kNone) {
      return false;
    }
    const uint32_t protection = mapping.access == HostPages::Access::kReadWrite
                                    ? UC_PROT_READ | UC_PROT_WRITE
                                    : UC_PROT_READ;
    const uint64_t window = page & ~(kHostWindow - 1);
    HostRun run{std::max(window, mapping.start), std::min(window + kHostWindow, mapping.end)};
    // The run stops short of what the emulator maps otherwise (the image,
    // its stack and guard page, device memory) and of runs shown that reach
    // out of it.
    auto avoid = [&](uint64_t start, uint64_t end) {
      if (end <= page) {
        run.start = std::max(run.start, end);
      } else if (start > page) {
        run.end = std::min(run.end, start);
      }
    };
    avoid(imageBase, imageBase + pe->size());
    avoid(stackBase, stackBase + kPageSize + kStackSize);
    for (const auto &device : mmio) {
      avoid(device->base, device->base + device->size);
    }
    for (const HostRun &shown : visibleHostRuns) {
      if (shown.start < run.start || shown.end > run.end) {
        avoid(shown.start, shown.end);
      }
    }
    if (!HostPages::Mapped(run.start, (run.end - run.start) / kPageSize)) {
      run = {page, page + kPageSize};
    }
    std::erase_if(visibleHostRuns, [&](const HostRun &shown) {
      if (shown.start < run.start || shown.end > run.end) {
        return false;
      }
      uc_mem_unmap(uc, shown.start, shown.end - shown.start);
      return true;
    });
    // Guest and host addresses are the same. A run the emulator refuses
    // (it reaches memory mapped otherwise) is shown as the page alone.
    for (const HostRun &shown : {run, HostRun{page, page + kPageSize}}) {
      void *host = reinterpret_cast<void *>(shown.start); // NOLINT(performance-no-int-to-ptr)
      if (uc_mem_map_ptr(uc, shown.start, shown.end - shown.start, protection, host) == UC_ERR_OK) {
        visibleHostRuns.push_back(shown);
        return true;
      }
    }
    return false;
  }

  // Before each call into the image, and after each host function it calls:
  // memory the host gave back to the system meanwhile is no longer the
  // image's to see (its run goes; what is left of it comes back into view
  // when touched). At the start of a call the runs seen longest ago go, past
  // kMostVisibleRuns.
  void ForgetReleasedHostPages(bool callStarts) {
    if (callStarts && visibleHostRuns.size() > kMostVisibleRuns) {
      const auto oldest = visibleHostRuns.end() - static_cast<ptrdiff_t>(kMostVisibleRuns);
      for (auto run = visibleHostRuns.begin(); run != oldest; ++run) {
        uc_mem_unmap(uc, run->start, run->end - run->start);
      }
      visibleHostRuns.erase(visibleHostRuns.begin(), oldest);
    }
    // The kernel is asked only of runs the host may have given back, and
    // once for all of them while the host still has everything between.
    uint64_t first = UINT64_MAX;
    uint64_t end = 0;
    for (const HostRun &run : visibleHostRuns) {
      if (!hostPages.Kept(run.start, run.end)) {
        first = std::min(first, run.start);
        end = std::max(end, run.end);
      }
    }
    if (first >= end || HostPages::Mapped(first, (end - first) / kPageSize)) {
      return;
    }
    std::erase_if(visibleHostRuns, [this](const HostRun &run) {
      if (hostPages.Kept(run.start, run.end) ||
          HostPages::Mapped(run.start, (run.end - run.start) / kPageSize)) {
        return false;
      }
      uc_mem_unmap(uc, run.start, run.end - run.start);
      return true;
    });
  }

  void HideHostPages() {
    for (const HostRun &run : visibleHostRuns) {
      uc_mem_unmap(uc, run.start, run.end - run.start);
    }
    visibleHostRuns.clear();
  }

  // The code first, then what keeps the rest apart from it (kCodeApart).
  void MapImage() {
    for (bool code : {true, false}) {
      for (const LoadedPe::Pages &pages : pe->pages()) {
        if (pages.execute == code) {
          MapSection(pages);
        }
      }
      if (code) {
        KeepCodeApart();
      }
    }
  }

  void MapSection(const LoadedPe::Pages &pages) {
    const uint64_t base = reinterpret_cast<uintptr_t>(pe->base());
    uint32_t protection = UC_PROT_READ;
    protection |= pages.write ? UC_PROT_WRITE : 0;
    protection |= pages.execute ? UC_PROT_EXEC : 0;
    Check(uc_mem_map_ptr(uc, base + pages.rva, pages.size, protection, pe->base() + pages.rva),
          "mapping the image");
    if (pages.write) {
      writable.emplace_back(pages.rva, std::vector<uint8_t>(pe->base() + pages.rva,
                                                            pe->base() + pages.rva + pages.size));
    }
  }

  void KeepCodeApart() {
    void *area =
        mmap(nullptr, kCodeApart, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (area == MAP_FAILED) {
      throw std::runtime_error("cannot run the driver image " + path + ": no address space");
    }
    codeApart = area;
    Check(uc_mem_map_ptr(uc, reinterpret_cast<uintptr_t>(area), kCodeApart, UC_PROT_NONE, area),
          "keeping the code apart");
  }

  void MapStack() {
    void *area = mmap(nullptr, kPageSize + kStackSize, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) {
      throw std::runtime_error("cannot run the driver image " + path + ": no memory for a stack");
    }
    stackArea = static_cast<uint8_t *>(area);
    mprotect(stackArea, kPageSize, PROT_NONE);
    returnAddress = reinterpret_cast<uintptr_t>(stackArea);
    stackTop = reinterpret_cast<uintptr_t>(stackArea) + kPageSize + kStackSize;
    Check(uc_mem_map_ptr(uc, stackTop - kStackSize, kStackSize, UC_PROT_READ | UC_PROT_WRITE,
                         stackArea + kPageSize),
          "mapping the stack");
  }

  // The machine's device regions, whole pages each, as emulated device memory.
  void MapDevices() {
    std::vector<std::pair<uint64_t, uint64_t>> runs;
    for (const auto &[base, size] : machine->Regions()) {
      const uint64_t start = base & ~(kPageSize - 1);
      const uint64_t end = (base + size + kPageSize - 1) & ~(kPageSize - 1);
      if (!runs.empty() && start <= runs.back().first + runs.back().second) {
        runs.back().second =
            std::max(runs.back().first + runs.back().second, end) - runs.back().first;
      } else {
        runs.emplace_back(start, end - start);
      }
    }
    bool same = runs.size() == mmio.size();
    for (size_t i = 0; same && i < runs.size(); i++) {
      same = runs[i].first == mmio[i]->base && runs[i].second == mmio[i]->size;
    }
    if (same) {
      return;
    }
    if (deviceCheck != 0) {
      uc_hook_del(uc, deviceCheck);
      deviceCheck = 0;
    }
    for (const auto &run : mmio) {
      uc_mem_unmap(uc, run->base, run->size);
    }
    mmio.clear();
    for (const auto &[base, size] : runs) {
      auto run = std::make_unique<MmioRun>(MmioRun{this, base, size});
      Check(uc_mmio_map(uc, base, size, &DeviceRead, run.get(), &DeviceWrite, run.get()),
            "mapping device memory at " + Hex(base));
      mmio.push_back(std::move(run));
    }
    // One check from the first device to the last: the emulator calls every
    // memory hook's range test on every store and every device access.
    if (!runs.empty()) {
      Check(uc_hook_add(uc, &deviceCheck, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
                        reinterpret_cast<void *>(&CheckDeviceAccess), this, runs.front().first,
                        runs.back().first + runs.back().second - 1),
            "watching device memory");
    }
  }

  bool IsDevice(uint64_t address) const {
    return std::any_of(mmio.begin(), mmio.end(),
                       [address](const auto &run) { return address - run->base < run->size; });
  }

  void AddHooks() {
    uc_hook hook;
    Check(uc_hook_add(uc, &hook, UC_HOOK_INSN, reinterpret_cast<void *>(&OnSystemRegister), this, 1,
                      0, UC_ARM64_INS_MRS),
          "watching system registers");
    Check(uc_hook_add(uc, &hook, UC_HOOK_INTR, reinterpret_cast<void *>(&OnException), this, 1, 0),
          "watching exceptions");
    Check(uc_hook_add(uc, &hook, UC_HOOK_MEM_INVALID, reinterpret_cast<void *>(&OnInvalidAccess),
                      this, 1, 0),
          "watching memory");
  }

  void AddStandIns(const ImageSettings &settings) {
    uc_hook hook;
    const uint64_t base = reinterpret_cast<uintptr_t>(pe->base());
    for (size_t i = 0; i < StandIns().size(); i++) {
      if (StandIns()[i].delay && !settings.boardServesDelays) {
        continue;
      }
      const std::optional<uint32_t> rva = map.Find(StandIns()[i].symbol);
      if (!rva || !pe->Contains(base + *rva)) {
        throw std::runtime_error("cannot run the driver image " + path + ": " + map.Source() +
                                 " names no function " + StandIns()[i].symbol +
                                 " (the board stands in for it; it must stay out of line)");
      }
      auto standIn = std::make_unique<StandInHook>(StandInHook{this, i, base + *rva});
      Check(uc_hook_add(uc, &hook, UC_HOOK_CODE, reinterpret_cast<void *>(&OnStandIn),
                        standIn.get(), standIn->address, standIn->address),
            std::string("standing in for ") + StandIns()[i].symbol);
      // The function's first instruction becomes a return: the processor
      // runs the hook, then goes straight back to the caller.
      std::memcpy(pe->base() + *rva, &kReturn, sizeof kReturn);
      standIns.push_back(std::move(standIn));
    }
  }

  // The image's code translated ahead, before any memory hook exists. The
  // emulator decides as it translates a block whether its memory accesses
  // take the fast path, and while any memory hook exists (the device check
  // below, however narrow its range) none does. A device access takes the
  // slow path whatever the block, and meets the check there; the image's
  // own memory, its stack and the host's pages are reached at full speed.
  // Blocks are translated where they can begin: at each page of code, at
  // each branch target, and after each branch.
  void TranslateAhead() {
    const uint64_t base = reinterpret_cast<uintptr_t>(pe->base());
    std::vector<bool> code(pe->size() / 4, false);
    std::vector<bool> leaders(pe->size() / 4, false);
    auto lead = [&](uint64_t rva) {
      if (rva < pe->size()) {
        leaders[rva / 4] = true;
      }
    };
    for (const LoadedPe::Pages &pages : pe->pages()) {
      for (uint64_t rva = pages.rva; pages.execute && rva < pages.rva + pages.size; rva += 4) {
        code[rva / 4] = true;
        if (rva % kPageSize == 0) {
          lead(rva);
        }
        uint32_t insn = 0;
        std::memcpy(&insn, pe->base() + rva, sizeof insn);
        const std::optional<int64_t> offset = BranchOffset(insn);
        if (offset || (insn & 0xFE000000) == 0xD6000000) { // or BR, BLR, RET
          lead(rva + 4);
        }
        if (offset) {
          lead(rva + static_cast<uint64_t>(*offset));
        }
      }
    }
    for (size_t i = 0; i < leaders.size(); i++) {
      uc_tb block;
      if (leaders[i] && code[i]) {
        uc_ctl_request_cache(uc, base + i * 4, &block);
      }
    }
  }

  uint8_t *Symbol(const char *name) {
    const std::optional<uint32_t> rva = map.Find(name);
    if (!rva || *rva >= pe->size()) {
      return nullptr;
    }
    return pe->base() + *rva;
  }

  void Patch(const ImageSettings &settings) {
    auto patch = [&](const char *name, uint8_t value) {
      uint8_t *at = Symbol(name);
      if (at == nullptr) {
        throw std::runtime_error("driver image " + path + " has no " + name + " in " +
                                 map.Source());
      }
      *at = value;
    };
    patch("_gPcd_BinaryPatch_PcdDebugPropertyMask", settings.debugPropertyMask);
    if (settings.ecBusMutexId) {
      patch("_gPcd_BinaryPatch_PcdEcBusMutexId", *settings.ecBusMutexId);
    }
    if (settings.ecBusMutexOwner) {
      patch("_gPcd_BinaryPatch_PcdEcBusMutexOwner", *settings.ecBusMutexOwner);
    }
  }

  // --- hooks (C callbacks of the emulator) ---

  // The board's function runs in place of the image's, on the processor's
  // way through the return that stands in its first instruction: the
  // emulator neither stops nor leaves its translated code (a delay loop calls
  // these hundreds of times a command).
  static void OnStandIn(uc_engine *, uint64_t, uint32_t, void *data) {
    auto *hook = static_cast<StandInHook *>(data);
    Engine &e = *hook->engine;
    if (e.Stopping()) {
      return;
    }
    e.Guarded([&] {
      const StandIn &standIn = StandIns()[hook->index];
      Word words[kArgumentRegisters] = {};
      e.ReadArguments(words, standIn.arguments);
      e.SetRegister(UC_ARM64_REG_X0, standIn.run(*e.machine, words));
    });
  }

  static uint32_t OnSystemRegister(uc_engine *, uc_arm64_reg reg, const uc_arm64_cp_reg *cp,
                                   void *data) {
    Engine &e = *static_cast<Engine *>(data);
    if (e.Stopping()) {
      return 1;
    }
    if (!IsPhysicalCount(*cp)) {
      e.StopForFault("mrs of " + SystemRegisterName(*cp) +
                         ", a system register the board does "
                         "not model",
                     e.Register(UC_ARM64_REG_PC));
      return 1;
    }
    // The reading instruction tells one read of the counter from another.
    const uint64_t pc = e.Register(UC_ARM64_REG_PC);
    const uint64_t count = e.Guarded([&] { return e.machine->ReadCounter(pc); });
    e.SetRegister(reg, count);
    return 1;
  }

  static void CheckDeviceAccess(uc_engine *, uc_mem_type type, uint64_t address, int size, int64_t,
                                void *data) {
    Engine &e = *static_cast<Engine *>(data);
    const bool whole = size <= kWidestDeviceAccess && address % static_cast<uint64_t>(size) == 0;
    if (whole || !e.IsDevice(address)) { // host memory between devices is no concern of this
      return;
    }
    const char *op = type == UC_MEM_WRITE ? "write" : "read";
    if (size > kWidestDeviceAccess) {
      e.StopForFault(std::string(op) + " of " + std::to_string(size) + " bytes at device address " +
                         Hex(address) + ": the emulator would split it into several accesses",
                     e.Register(UC_ARM64_REG_PC));
    } else if (address % static_cast<uint64_t>(size) != 0) {
      e.StopForFault(std::string(op) + " of " + std::to_string(size) + " bytes at device address " +
                         Hex(address) + ", not naturally aligned",
                     e.Register(UC_ARM64_REG_PC));
    }
  }

  static uint64_t DeviceRead(uc_engine *, uint64_t offset, unsigned size, void *data) {
    auto *run = static_cast<MmioRun *>(data);
    Engine &e = *run->engine;
    if (e.Stopping()) {
      return 0;
    }
    return e.Guarded([&] { return uint64_t{e.machine->Read(run->base + offset, size * 8)}; });
  }

  static void DeviceWrite(uc_engine *, uint64_t offset, unsigned size, uint64_t value, void *data) {
    auto *run = static_cast<MmioRun *>(data);
    Engine &e = *run->engine;
    if (e.Stopping()) {
      return;
    }
    e.Guarded(
        [&] { e.machine->Write(run->base + offset, size * 8, static_cast<uint32_t>(value)); });
  }

  static void OnException(uc_engine *, uint32_t number, void *data) {
    Engine &e = *static_cast<Engine *>(data);
    const uint64_t pc = e.Register(UC_ARM64_REG_PC);
    switch (number) {
    case kExceptionUndefined:
      e.StopForFault("undefined instruction", pc);
      break;
    case kExceptionSupervisorCall:
      e.StopForFault("supervisor call (svc)", pc - 4); // reported past the instruction
      break;
    case kExceptionBreakpoint:
      e.StopForFault("breakpoint instruction (brk)", pc);
      break;
    default:
      e.StopForFault("processor exception " + std::to_string(number), pc);
      break;
    }
  }

  static bool OnInvalidAccess(uc_engine *, uc_mem_type type, uint64_t address, int size, int64_t,
                              void *data) {
    Engine &e = *static_cast<Engine *>(data);
    if (e.Stopping()) {
      return false;
    }
    switch (type) {
    case UC_MEM_FETCH_UNMAPPED:
    case UC_MEM_FETCH_PROT:
      // A call out of the image: the board's function or a return to the board.
      e.stop = Stop::kJump;
      e.jumpTarget = address;
      return false;
    case UC_MEM_READ_UNMAPPED:
    case UC_MEM_WRITE_UNMAPPED: {
      if (e.ShowHostPage(address)) {
        return true;
      }
      const uint64_t stackBase = reinterpret_cast<uintptr_t>(e.stackArea);
      const std::string what = address - stackBase < kPageSize
                                   ? "stack overflow"
                                   : std::string(type == UC_MEM_READ_UNMAPPED ? "read" : "write") +
                                         " of " + std::to_string(size) + " bytes at " +
                                         Hex(address) + ", where nothing is";
      e.StopForFault(what, std::nullopt);
      return false;
    }
    default:
      e.StopForFault(std::string(type == UC_MEM_WRITE_PROT ? "write" : "read") + " of " +
                         std::to_string(size) + " bytes at " + Hex(e.MapAddress(address)) +
                         ", which may not be " + (type == UC_MEM_WRITE_PROT ? "written" : "read"),
                     std::nullopt);
      return false;
    }
  }
};

namespace {

// The image's symbols, from the same build as the image.
LinkerMap SymbolsOf(const std::string &path, const LoadedPe &pe) {
  LinkerMap map = LinkerMap::ForImage(path);
  if (map.EntryPoint() != pe.entryPoint()) {
    throw std::runtime_error("cannot load the driver image " + path + ": its symbols in " +
                             map.Source() + " are of another build (entry point " +
                             Hex(map.EntryPoint()) + ", the image's " + Hex(pe.entryPoint()) + ")");
  }
  return map;
}

} // namespace

std::string EmulatedImage::Check(const std::string &path, const std::vector<uint8_t> &file) {
  return SymbolsOf(path, *LoadedPe::Load(path, file)).Source();
}

std::unique_ptr<EmulatedImage::Engine>
EmulatedImage::Start(const std::string &path, const std::vector<uint8_t> &file, Machine &machine) {
  auto engine = std::make_unique<Engine>();
  engine->path = path;
  engine->machine = &machine;
  engine->pe = LoadedPe::Load(path, file);
  engine->map = SymbolsOf(path, *engine->pe);
  engine->Check(uc_open(UC_ARCH_ARM64, UC_MODE_ARM, &engine->uc), "starting the emulator");
  engine->MapImage();
  engine->MapStack();
  engine->AddHooks();
  return engine;
}

std::unique_ptr<EmulatedImage> EmulatedImage::Load(const std::string &path,
                                                   const std::vector<uint8_t> &file,
                                                   Machine &machine,
                                                   const ImageSettings &settings) {
  std::unique_ptr<Engine> engine = Start(path, file, machine);
  engine->AddStandIns(settings);
  engine->TranslateAhead();
  engine->MapDevices();
  engine->Patch(settings);
  return std::unique_ptr<EmulatedImage>(new EmulatedImage(std::move(engine)));
}

std::unique_ptr<EmulatedImage> EmulatedImage::LoadApplication(const std::string &path,
                                                              const std::vector<uint8_t> &file,
                                                              Machine &machine) {
  return std::unique_ptr<EmulatedImage>(new EmulatedImage(Start(path, file, machine)));
}

Word EmulatedImage::CallWords(uint64_t function,
                              const Word (&arguments)[HostFunctions::kMaxArguments]) {
  return Invoke(function, arguments, HostFunctions::kMaxArguments, NativeCall{nullptr, nullptr});
}

EmulatedImage::EmulatedImage(std::unique_ptr<Engine> engine) : engine_(std::move(engine)) {}

EmulatedImage::~EmulatedImage() = default;

void EmulatedImage::Reset(Machine &machine, const ImageSettings &settings) {
  Engine &e = *engine_;
  for (const auto &[rva, bytes] : e.writable) {
    std::memcpy(e.pe->base() + rva, bytes.data(), bytes.size());
  }
  e.machine = &machine;
  e.HideHostPages(); // a new board: the image has seen none of its memory
  e.MapDevices();
  e.Patch(settings);
}

void *EmulatedImage::Variable(const char *name) {
  return engine_->Symbol(name);
}

std::pair<uintptr_t, uintptr_t> EmulatedImage::AddressRange() const {
  const uintptr_t base = reinterpret_cast<uintptr_t>(engine_->pe->base());
  return {base, base + engine_->pe->size()};
}

EFI_IMAGE_ENTRY_POINT EmulatedImage::EntryPoint() const {
  return reinterpret_cast<EFI_IMAGE_ENTRY_POINT>(engine_->pe->base() + engine_->pe->entryPoint());
}

Word EmulatedImage::Invoke(uintptr_t function, const Word *arguments, size_t count,
                           const NativeCall &) {
  Engine &e = *engine_;
  if (count > kArgumentRegisters) {
    throw std::logic_error("a call into the image with more arguments than X0..X7 carry");
  }
  // A call from a host function that the image called keeps the interrupted
  // call's registers, and its stack below where that call had got to.
  struct Frame {
    Engine &e;
    uc_context *saved = nullptr;
    explicit Frame(Engine &engine) : e(engine) {
      if (e.depth++ > 0) {
        uc_context_alloc(e.uc, &saved);
        uc_context_save(e.uc, saved);
      }
      // Pages the image saw stay visible from call to call while the host
      // keeps them: each change to the emulator's memory map costs more
      // than a command.
      e.ForgetReleasedHostPages(true);
    }
    ~Frame() {
      if (saved != nullptr) {
        uc_context_restore(e.uc, saved);
        uc_context_free(saved);
      }
      e.depth--;
    }
  } frame(e);

  const uint64_t sp = e.depth == 1 ? e.stackTop : e.Register(UC_ARM64_REG_SP) & ~uint64_t{15};
  // X0..X7, SP and the link register, in one call to the emulator.
  constexpr int kCallRegisters[] = {
      UC_ARM64_REG_X0, UC_ARM64_REG_X1, UC_ARM64_REG_X2, UC_ARM64_REG_X3, UC_ARM64_REG_X4,
      UC_ARM64_REG_X5, UC_ARM64_REG_X6, UC_ARM64_REG_X7, UC_ARM64_REG_SP, UC_ARM64_REG_LR};
  uint64_t values[std::size(kCallRegisters)] = {};
  std::copy_n(arguments, count, values);
  values[kArgumentRegisters] = sp;
  values[kArgumentRegisters + 1] = e.returnAddress;
  e.WriteRegisters(kCallRegisters, values);
  uint64_t pc = function;
  for (;;) {
    e.stop = Engine::Stop::kNone;
    const uc_err err = uc_emu_start(e.uc, pc, e.returnAddress, 0, 0);
    if (e.error) {
      std::exception_ptr error = e.error;
      e.error = nullptr;
      std::rethrow_exception(error);
    }
    Word words[kArgumentRegisters];
    switch (e.stop) {
    case Engine::Stop::kJump: {
      if (e.jumpTarget == e.returnAddress) {
        return e.Register(UC_ARM64_REG_X0);
      }
      e.ReadArguments(words, kArgumentRegisters);
      Word result = 0;
      const uint64_t from = e.Register(UC_ARM64_REG_LR);
      if (!e.machine->hostFunctions().Call(e.jumpTarget, words, result)) {
        const std::string target = e.Place(e.jumpTarget);
        const std::string caller = e.Place(from - 4);
        e.Fault("jump to " + Hex(e.MapAddress(e.jumpTarget)) +
                    (target.empty() ? ", neither in the image nor a function of the board's"
                                    : " (" + target + "), which is not code") +
                    (caller.empty() ? "" : ", from " + caller),
                e.jumpTarget);
      }
      e.ForgetReleasedHostPages(false);
      e.SetRegister(UC_ARM64_REG_X0, result);
      pc = from;
      continue;
    }
    case Engine::Stop::kFault:
      e.Fault(e.faultWhat, e.faultPc.value_or(e.Register(UC_ARM64_REG_PC)));
    case Engine::Stop::kNone:
      break;
    }
    const uint64_t stoppedAt = e.Register(UC_ARM64_REG_PC);
    if (err == UC_ERR_OK && stoppedAt == e.returnAddress) {
      return e.Register(UC_ARM64_REG_X0);
    }
    e.Fault(std::string("the emulator stopped: ") + uc_strerror(err), stoppedAt);
  }
}

} // namespace vb
