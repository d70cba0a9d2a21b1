// SPDX-License-Identifier: BSD-2-Clause-Patent
// Memory copy and fill, and byte-order reversal.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vb {
namespace {

// Each case runs CopyMem inside one string and memmove inside an identical copy. A copy made in
// the wrong direction for its overlap leaves the two strings different. The destination pointer
// must also come back as the result.
TEST(MemoryTest, CopyMemMatchesMemmoveForEveryOverlap) {
  struct Case {
    const char *what;
    size_t to, from, length;
  };
  const Case cases[] = {
      {"destination above source, overlapping", 3, 0, 10},
      {"destination below source, overlapping", 0, 3, 10},
      {"adjacent by one byte, upwards", 1, 0, 15},
      {"adjacent by one byte, downwards", 0, 1, 15},
      {"disjoint", 10, 0, 6},
      {"same place", 4, 4, 8},
      {"nothing", 2, 5, 0},
  };
  // Twenty distinct characters, so a byte copied from the wrong place always shows. The furthest
  // case reaches index 15, at 1 + 15.
  const std::string pattern = "0123456789ABCDEFGHIJ";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string got = pattern, want = pattern;
    EXPECT_EQ(CopyMem(&got[c.to], &got[c.from], c.length), &got[c.to]);
    std::memmove(&want[c.to], &want[c.from], c.length);
    EXPECT_EQ(got, want);
  }
}

TEST(MemoryTest, SetMemAndZeroMemFillOnlyTheRange) {
  std::string buffer = "abcdefgh";
  EXPECT_EQ(SetMem(&buffer[1], 3, '*'), &buffer[1]);
  EXPECT_EQ(buffer, "a***efgh");
  EXPECT_EQ(ZeroMem(&buffer[5], 2), &buffer[5]);
  // The length 8 keeps the two embedded zero bytes; a plain literal compared as std::string would
  // end at the first '\0'.
  EXPECT_EQ(buffer, std::string("a***e\0\0h", 8));
}

TEST(MemoryTest, SwapBytes) {
  EXPECT_EQ(SwapBytes32(0x12345678u), 0x78563412u);
  // Set top bits sit at both ends, so a sign-extending shift would spill ones into the middle
  // bytes and fail this case.
  EXPECT_EQ(SwapBytes32(0xFF000080u), 0x800000FFu);
  EXPECT_EQ(SwapBytes16(0x3E10), 0x103E);
}

} // namespace
} // namespace vb
