// SPDX-License-Identifier: BSD-2-Clause-Patent
// The host's own memory as the emulated processor may see it. Guest and host
// addresses are the same, so the board's tables, the callers' buffers and
// pool reach the image as they are; a page becomes visible to it the first
// time it touches the page, with the access the host itself has (never to
// run code), and only if the host has it mapped at all; it stays visible
// while the host keeps it mapped.
#pragma once

#include <cstdint>
#include <map>

namespace vb {

class HostPages {
public:
  enum class Access { kNone, kRead, kReadWrite };

  // The host's mapping that holds the page at `page` (page-aligned), and
  // what the host may do with it: the same on every page from `start` to
  // `end`. The heap comes in two parts: up to its floor, the lowest the
  // program break has been seen at, and its top above that, which the
  // allocator gives back to the system as it frees and takes again as it
  // allocates.
  struct Mapping {
    Access access;
    uint64_t start;
    uint64_t end;
  };
  Mapping MappingOf(uint64_t page);
  // The host still has something mapped at every page of the `pages` from
  // `page`; false past kMostPagesAsked. Asks the kernel.
  static constexpr uint64_t kMostPagesAsked = 4096;
  static bool Mapped(uint64_t page, uint64_t pages = 1);
  // The pages from `start` to `end` lie where the host cannot have given
  // memory back: in its heap below the program break as it stands now, or in
  // its main stack. Answered without a system call, so that memory the image
  // sees at every call costs nothing to keep in view.
  bool Kept(uint64_t start, uint64_t end);

private:
  struct Range {
    uint64_t end;
    Access access;
  };
  void Reload();
  static uint64_t ProgramBreak();    // the heap's end, page-aligned
  uint64_t HeapTop();                // the same, the floor lowered to it
  std::map<uint64_t, Range> ranges_; // by start, as /proc/self/maps lists them
  uint64_t heapStart_ = 0;           // where the program break began; 0: no heap yet
  uint64_t heapFloor_ = UINT64_MAX;  // the lowest break seen
  uint64_t stackStart_ = 0;          // the main stack, which only grows
  uint64_t stackEnd_ = 0;
};

} // namespace vb
