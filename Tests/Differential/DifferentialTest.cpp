// SPDX-License-Identifier: BSD-2-Clause-Patent
// The shipped image under emulation against the host build of the same
// sources: a halting board and every fuzz seed (the examples in each
// harness's input format) give the same trace on both kinds of image,
// register accesses and virtual times included, byte for byte. (Each example
// is compared the same way through the ecsim program: SameTrace.cmake.) The
// images that EDK II's build made of the package are compared the same way.
#include "Aarch64Images.h"
#include "Ecsim/Ecsim.h"
#include "FuzzRun.h"
#include "Image/DriverImage.h"
#include "Scenario/Scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace vb {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> Examples() {
  std::vector<fs::path> examples;
  for (const auto &entry : fs::directory_iterator(EC_SOURCE_DIR "/examples")) {
    if (entry.path().extension() == ".json") {
      examples.push_back(entry.path());
    }
  }
  std::sort(examples.begin(), examples.end());
  return examples;
}

struct Ran {
  int status;
  std::string trace;
  std::string err;
};

Ran RunScenario(const std::string &image, const std::string &scenario, bool counterDelay = false) {
  std::ostringstream out, err;
  std::vector<std::string> arguments{"run", "--quiet", "--mmio", "--trace",
                                     "-",   "--image", image,    scenario};
  if (counterDelay) {
    arguments.push_back("--counter-delay");
  }
  const int status = EcsimMain(arguments, out, err);
  return {status, out.str(), err.str()};
}

// The first line where two traces part, for a readable failure.
std::string FirstDifference(const std::string &host, const std::string &emulated) {
  std::istringstream a(host), b(emulated);
  std::string lineA, lineB;
  for (size_t line = 1;; line++) {
    const bool moreA = static_cast<bool>(std::getline(a, lineA));
    const bool moreB = static_cast<bool>(std::getline(b, lineB));
    if (!moreA && !moreB) {
      return "";
    }
    if (!moreA || !moreB || lineA != lineB) {
      return "line " + std::to_string(line) + ":\n  host:     " + (moreA ? lineA : "(end)") +
             "\n  emulated: " + (moreB ? lineB : "(end)");
    }
  }
}

void ExpectSameRun(const std::string &image, const std::string &scenario) {
  SCOPED_TRACE(scenario);
  const Ran host = RunScenario(DriverImage::DefaultPath(), scenario);
  const Ran emulated = RunScenario(image, scenario);
  ASSERT_FALSE(host.trace.empty()) << host.err;
  EXPECT_EQ(emulated.status, host.status) << emulated.err;
  EXPECT_TRUE(host.trace == emulated.trace) << FirstDifference(host.trace, emulated.trace);
}

// The processor halting inside the image: the library constructor's
// assertion stops in its dead loop, or at its breakpoint.
// Each AArch64 image under emulation against the host image.
class Differential : public testing::TestWithParam<std::string> {};

TEST_P(Differential, AHaltGivesTheSameTrace) {
  for (int mask : {0x21, 0x31}) {
    const fs::path scenario =
        fs::temp_directory_path() /
        ("differential-halt-" + std::to_string(getpid()) + "-" + std::to_string(mask) + ".json");
    std::ofstream(scenario) << R"({"board": {"create_event_status": "EFI_OUT_OF_RESOURCES",
                                             "debug_property_mask": )"
                            << mask << R"(}, "steps": [{"do": "boot"}]})";
    ExpectSameRun(GetParam(), scenario.string());
    const Ran emulated = RunScenario(GetParam(), scenario.string());
    EXPECT_NE(emulated.trace.find(R"("ev":"halted")"), std::string::npos);
    fs::remove(scenario);
  }
}

// Every example, through the ecsim program, on the images EDK II's build made.
// The shipped image's examples are compared one test each (SameTrace.cmake).
TEST_P(Differential, EveryExampleGivesTheSameTrace) {
  if (GetParam() == EC_SHIPPED_IMAGE) {
    GTEST_SKIP() << "compared per example: example.*.same-trace";
  }
  for (const auto &example : Examples()) {
    ExpectSameRun(GetParam(), example.string());
  }
}

// The delay routine itself: the shipped image's counter loop, run under
// emulation in place of the board's served delays, against the host build of
// the same loop, on every example.
TEST(Differential, TheCounterLoopGivesTheSameTraceOnBothKindsOfImage) {
  const char *counterLoopImage = std::getenv("EC_COUNTER_DELAY_IMAGE");
  ASSERT_NE(counterLoopImage, nullptr);
  for (const auto &example : Examples()) {
    SCOPED_TRACE(example.stem().string());
    const Ran host = RunScenario(counterLoopImage, example.string());
    const Ran emulated = RunScenario(EC_SHIPPED_IMAGE, example.string(), true);
    ASSERT_FALSE(host.trace.empty()) << host.err;
    EXPECT_EQ(emulated.status, host.status) << emulated.err;
    EXPECT_TRUE(host.trace == emulated.trace) << FirstDifference(host.trace, emulated.trace);
  }
}

std::string Lines(const std::vector<Event> &events) {
  std::string lines;
  for (const Event &event : events) {
    lines += Trace::Line(event) + "\n";
  }
  return lines;
}

TEST_P(Differential, EveryFuzzSeedGivesTheSameTrace) {
  Machine loader; // each run's board binds the images to its own machine
  auto host = DriverImage::Load(DriverImage::DefaultPath(), loader, ImageSettings{});
  auto emulated = DriverImage::Load(GetParam(), loader, ImageSettings{});
  size_t seeds = 0;
  for (const auto &example : Examples()) {
    const Scenario scenario = LoadScenario(example.string());
    for (const auto &harness : fuzz::kHarnesses) {
      SCOPED_TRACE(example.stem().string() + " as a seed of " + harness.name);
      const std::vector<uint8_t> seed = fuzz::Encode(scenario, harness.focus);
      const fuzz::Program program = fuzz::Decode(seed.data(), seed.size(), harness.focus);
      const std::string onHost = Lines(fuzz::RunChecked(program, *host));
      const std::string onEmulated = Lines(fuzz::RunChecked(program, *emulated));
      EXPECT_TRUE(onHost == onEmulated) << FirstDifference(onHost, onEmulated);
      seeds++;
    }
  }
  EXPECT_EQ(seeds, Examples().size() * std::size(fuzz::kHarnesses));
}

INSTANTIATE_TEST_SUITE_P(Images, Differential, testing::ValuesIn(Aarch64Images(EC_SHIPPED_IMAGE)),
                         Aarch64ImageName);

} // namespace
} // namespace vb
