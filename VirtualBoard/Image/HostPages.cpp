// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Image/HostPages.h"

#include "Image/PeLoader.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace vb {

bool HostPages::Mapped(uint64_t page, uint64_t pages) {
  if (pages > kMostPagesAsked) {
    return false;
  }
  thread_local unsigned char resident[kMostPagesAsked];
  void *host = reinterpret_cast<void *>(page); // NOLINT(performance-no-int-to-ptr)
  return mincore(host, pages * kPageSize, resident) == 0;
}

HostPages::Mapping HostPages::MappingOf(uint64_t page) {
  if (!Mapped(page)) {
    return {Access::kNone, page, page + kPageSize};
  }
  // The listing is read again only for a page it does not show accessible:
  // the host maps new memory, or opens up memory it had reserved, as it runs.
  // The heap ends where the program break stands now, which moves each time
  // the host's allocator grows or trims it.
  for (int attempt = 0; attempt < 2; attempt++) {
    auto it = ranges_.upper_bound(page);
    if (it != ranges_.begin()) {
      const auto &[start, range] = *std::prev(it);
      const uint64_t end = start == heapStart_ ? HeapTop() : range.end;
      if (page < end && (range.access != Access::kNone || attempt == 1)) {
        if (start != heapStart_) {
          return {range.access, start, end};
        }
        // The heap in two: below its floor, and the top above it.
        return page < heapFloor_ ? Mapping{range.access, start, heapFloor_}
                                 : Mapping{range.access, heapFloor_, end};
      }
    }
    if (attempt == 0) {
      Reload();
    }
  }
  return {Access::kNone, page, page + kPageSize};
}

bool HostPages::Kept(uint64_t start, uint64_t end) {
  if (stackStart_ <= start && end <= stackEnd_) {
    return true;
  }
  return heapStart_ != 0 && heapStart_ <= start && end <= HeapTop();
}

uint64_t HostPages::HeapTop() {
  const uint64_t top = ProgramBreak();
  heapFloor_ = std::min(heapFloor_, top);
  return top;
}

uint64_t HostPages::ProgramBreak() {
  // glibc keeps the break it last set: sbrk(0) reads it without the kernel.
  const uint64_t programBreak = reinterpret_cast<uintptr_t>(sbrk(0));
  return (programBreak + kPageSize - 1) & ~(kPageSize - 1);
}

void HostPages::Reload() {
  ranges_.clear();
  heapStart_ = stackStart_ = stackEnd_ = 0;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long long start = 0, end = 0;
    char permissions[5] = {};
    int nameAt = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx %4s %*s %*s %*s %n", &start, &end, permissions,
                    &nameAt) != 3) {
      continue;
    }
    const std::string name = nameAt > 0 ? line.substr(static_cast<size_t>(nameAt)) : "";
    if (name == "[heap]") {
      heapStart_ = start;
    } else if (name == "[stack]") {
      stackStart_ = start;
      stackEnd_ = end;
    }
    Access access = permissions[0] != 'r'   ? Access::kNone
                    : permissions[1] == 'w' ? Access::kReadWrite
                                            : Access::kRead;
    ranges_[start] = Range{end, access};
  }
}

} // namespace vb
