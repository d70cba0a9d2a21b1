// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Ecsim/Ecsim.h"

#include <iostream>

// Runs EcsimMain on the arguments after the program name, with the standard streams.
int main(int argc, char **argv) {
  return vb::EcsimMain(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
