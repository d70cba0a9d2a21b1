// SPDX-License-Identifier: BSD-2-Clause-Patent
// Every test fails on a `fault` event of any board it built, unless it called
// AllowFaults(): a broken firmware rule must never pass unnoticed, also in a
// test that looks at something else.
#include "BoardFixture.h"

#include "Core/Trace.h"

#include <gtest/gtest.h>

namespace vb {
namespace {

class FaultCheck : public ::testing::EmptyTestEventListener {
public:
  static FaultCheck &Instance() {
    static FaultCheck *check = new FaultCheck; // owned by the listener list
    return *check;
  }
  void Allow() { allowed_ = true; }

private:
  void OnTestStart(const ::testing::TestInfo &) override {
    allowed_ = false;
    before_ = Trace::Faults().count;
  }
  // Runs before the result is printed, so the failure counts for this test.
  void OnTestEnd(const ::testing::TestInfo &) override {
    const uint64_t faults = Trace::Faults().count - before_;
    if (faults != 0 && !allowed_) {
      ADD_FAILURE() << faults
                    << " fault event(s) during the test; the last: " << Trace::Faults().last
                    << "\n(a test that provokes faults on purpose calls AllowFaults())";
    }
  }

  bool allowed_ = false;
  uint64_t before_ = 0;
};

const bool kFaultCheckInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(&FaultCheck::Instance());
  return true;
}();

} // namespace

void AllowFaults() {
  FaultCheck::Instance().Allow();
}

} // namespace vb
