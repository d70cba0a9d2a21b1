// SPDX-License-Identifier: BSD-2-Clause-Patent
// The divider search on its own: the table's frequencies, the tie rule and
// both ends of the accepted range, with nothing written on failure.
#include "../../Library/I2cLib/I2cLibInternal.h"

#include <gtest/gtest.h>

namespace vb {
namespace {

struct DividerCase {
  uint32_t target;
  EFI_STATUS status;
  uint32_t divA, divB, achieved; // on failure: the untouched sentinels
};

constexpr uint32_t kUntouched = 0xA5A5A5A5;

class DividerTest : public testing::TestWithParam<DividerCase> {};

TEST_P(DividerTest, FindsClosestNotFasterOrWritesNothing) {
  const DividerCase &c = GetParam();
  UINT32 frequency = c.target;
  UINT32 divB = kUntouched;
  UINT32 divA = kUntouched;
  EXPECT_EQ(I2cCalculateDivider(&frequency, &divB, &divA), c.status);
  EXPECT_EQ(divA, c.divA);
  EXPECT_EQ(divB, c.divB);
  EXPECT_EQ(frequency, c.achieved);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, DividerTest,
    testing::Values(
        DividerCase{400000, EFI_SUCCESS, 0, 22, 395256},
        // DIV_A 3 with DIV_B 22 gives the same 98,814 Hz and loses the tie.
        DividerCase{100000, EFI_SUCCESS, 1, 45, 98814},
        DividerCase{50000, EFI_SUCCESS, 2, 60, 49677},
        DividerCase{35512, EFI_SUCCESS, 3, 63, 35511},
        DividerCase{9090909, EFI_SUCCESS, 0, 1, 4545454},
        DividerCase{35511, EFI_UNSUPPORTED, kUntouched, kUntouched, 35511},
        DividerCase{35374, EFI_UNSUPPORTED, kUntouched, kUntouched, 35374},
        DividerCase{35373, EFI_INVALID_PARAMETER, kUntouched, kUntouched, 35373},
        DividerCase{0, EFI_INVALID_PARAMETER, kUntouched, kUntouched, 0},
        DividerCase{9090910, EFI_INVALID_PARAMETER, kUntouched, kUntouched, 9090910},
        DividerCase{0xFFFFFFFF, EFI_INVALID_PARAMETER, kUntouched, kUntouched, 0xFFFFFFFF},
        // 22 x target overflows 32 bits into the accepted range here.
        DividerCase{195271241, EFI_INVALID_PARAMETER, kUntouched, kUntouched, 195271241}));

} // namespace
} // namespace vb
