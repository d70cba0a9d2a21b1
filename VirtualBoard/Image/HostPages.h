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
  // `end`.
  struct Mapping {
    Access access;
    uint64_t start;
    uint64_t end;
  };
  Mapping MappingOf(uint64_t page);
  // The host still has something mapped at every page of the `pages` from
  // `page`; false past kMostPagesAsked.
  static constexpr uint64_t kMostPagesAsked = 4096;
  static bool Mapped(uint64_t page, uint64_t pages = 1);

private:
  struct Range {
    uint64_t end;
    Access access;
  };
  void Reload();
  std::map<uint64_t, Range> ranges_; // by start, as /proc/self/maps lists them
};

} // namespace vb
