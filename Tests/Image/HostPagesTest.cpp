// SPDX-License-Identifier: BSD-2-Clause-Patent
// The host's memory as the emulated image may see it: a mapping with the
// host's own access while the host has it, nothing once it is gone, and the
// heap below the program break and the main stack known to be there without
// asking the kernel, but nothing past the break.
#include "Image/HostPages.h"
#include "Image/PeLoader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <sys/mman.h>
#include <unistd.h>

namespace vb {
namespace {

uint64_t PageOf(const void *address) {
  return reinterpret_cast<uintptr_t>(address) & ~(kPageSize - 1);
}

bool ProcessHasHeap() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("[heap]") != std::string::npos) {
      return true;
    }
  }
  return false;
}

TEST(HostPages, AMappingIsSeenWithTheHostsAccessUntilTheHostUnmapsIt) {
  void *area =
      mmap(nullptr, 2 * kPageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(area, MAP_FAILED);
  const uint64_t first = PageOf(area);
  const uint64_t second = first + kPageSize;
  ASSERT_EQ(mprotect(reinterpret_cast<void *>(second), kPageSize, PROT_READ), 0);

  HostPages pages;
  const HostPages::Mapping writable = pages.MappingOf(first);
  EXPECT_EQ(writable.access, HostPages::Access::kReadWrite);
  EXPECT_LE(writable.start, first);
  EXPECT_EQ(writable.end, second);
  const HostPages::Mapping readable = pages.MappingOf(second);
  EXPECT_EQ(readable.access, HostPages::Access::kRead);
  EXPECT_EQ(readable.start, second);
  EXPECT_TRUE(HostPages::Mapped(first, 2));
  // Neither heap nor main stack: the host may give it back at any time.
  EXPECT_FALSE(pages.Kept(first, second + kPageSize));

  ASSERT_EQ(munmap(area, 2 * kPageSize), 0);
  EXPECT_FALSE(HostPages::Mapped(first, 2));
  EXPECT_FALSE(HostPages::Mapped(second));
  EXPECT_EQ(pages.MappingOf(first).access, HostPages::Access::kNone);
}

TEST(HostPages, TheMainStackIsKept) {
  const uint64_t page = PageOf(__builtin_frame_address(0));
  HostPages pages;
  EXPECT_EQ(pages.MappingOf(page).access, HostPages::Access::kReadWrite);
  EXPECT_TRUE(pages.Kept(page, page + kPageSize));
}

TEST(HostPages, TheHeapIsKeptUpToTheProgramBreakAsItStandsNow) {
  if (!ProcessHasHeap()) {
    GTEST_SKIP() << "no heap at the program break in this build (its allocator maps memory)";
  }
  const uint64_t programBreak =
      (reinterpret_cast<uintptr_t>(sbrk(0)) + kPageSize - 1) & ~(kPageSize - 1);
  const uint64_t top = programBreak - kPageSize;
  HostPages pages;
  const HostPages::Mapping heap = pages.MappingOf(top);
  EXPECT_EQ(heap.access, HostPages::Access::kReadWrite);
  EXPECT_EQ(heap.end, programBreak);
  EXPECT_TRUE(pages.Kept(heap.start, programBreak));
  // Past the break the allocator has given the memory back, or has yet to
  // take it: asked of the kernel, not taken as kept.
  EXPECT_FALSE(pages.Kept(top, programBreak + kPageSize));
}

// The allocator gives the top of the heap back as it frees and takes it again
// as it allocates: what lies above the lowest break seen is a mapping of its
// own, so that memory shown below it never goes with the top.
TEST(HostPages, TheHeapsTopAboveTheLowestBreakSeenIsAMappingOfItsOwn) {
  if (!ProcessHasHeap()) {
    GTEST_SKIP() << "no heap at the program break in this build (its allocator maps memory)";
  }
  auto programBreak = [] {
    return (reinterpret_cast<uintptr_t>(sbrk(0)) + kPageSize - 1) & ~(kPageSize - 1);
  };
  HostPages pages;
  const HostPages::Mapping below = pages.MappingOf(programBreak() - kPageSize);
  const uint64_t floor = below.end; // the break as first seen

  // Blocks under the allocator's mapping threshold, taken until the heap grows.
  std::vector<std::unique_ptr<char[]>> blocks;
  while (programBreak() == floor && blocks.size() < 64) {
    blocks.push_back(std::make_unique<char[]>(64 * 1024));
  }
  const uint64_t top = programBreak();
  ASSERT_GT(top, floor);
  const HostPages::Mapping above = pages.MappingOf(top - kPageSize);
  EXPECT_EQ(above.access, HostPages::Access::kReadWrite);
  EXPECT_EQ(above.start, floor);
  EXPECT_EQ(above.end, top);
  EXPECT_EQ(pages.MappingOf(floor - kPageSize).end, floor);
  EXPECT_EQ(pages.MappingOf(floor - kPageSize).start, below.start);
}

} // namespace
} // namespace vb
