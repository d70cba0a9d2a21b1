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
  for (int attempt = 0; attempt < 2; attempt++) {
    auto it = ranges_.upper_bound(page);
    if (it != ranges_.begin() && page < std::prev(it)->second.end &&
        (std::prev(it)->second.access != Access::kNone || attempt == 1)) {
      return {std::prev(it)->second.access, std::prev(it)->first, std::prev(it)->second.end};
    }
    if (attempt == 0) {
      Reload();
    }
  }
  return {Access::kNone, page, page + kPageSize};
}

void HostPages::Reload() {
  ranges_.clear();
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long long start = 0, end = 0;
    char permissions[5] = {};
    if (std::sscanf(line.c_str(), "%llx-%llx %4s", &start, &end, permissions) != 3) {
      continue;
    }
    Access access = permissions[0] != 'r'   ? Access::kNone
                    : permissions[1] == 'w' ? Access::kReadWrite
                                            : Access::kRead;
    ranges_[start] = Range{end, access};
  }
}

} // namespace vb
