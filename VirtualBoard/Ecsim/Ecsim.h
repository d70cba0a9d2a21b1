// SPDX-License-Identifier: BSD-2-Clause-Patent
// The ecsim program: boots the virtual board with the driver image, runs EC
// commands and scenarios, and shows what happened. Exit status 0 when it ran,
// 1 when an expect failed or a fault or halt went unexpected, 2 for a bad
// scenario, bad arguments or an output that could not be written whole.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace vb {

constexpr int kExitRan = 0;
constexpr int kExitExpectFailed = 1;
constexpr int kExitBadInput = 2;

// `args` without the program name, e.g. {"cmd", "0x3E01"}; `in` is what
// "-" reads (a scenario, `--board @-`).
int EcsimMain(const std::vector<std::string> &args, std::istream &in, std::ostream &out,
              std::ostream &err);
// The same, reading standard input.
int EcsimMain(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);

// The tour: start-up, then a few commands with their results decoded.
int RunDemo(const std::string &imagePath, std::ostream &out);

} // namespace vb
