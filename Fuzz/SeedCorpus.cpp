// SPDX-License-Identifier: BSD-2-Clause-Patent
// Writes the seed corpora: every example scenario encoded in each harness's
// input format, as <directory>/<harness>/<example>.
//   fuzz-seeds EXAMPLES_DIR OUT_DIR
#include "FuzzProgram.h"

#include <filesystem>
#include <fstream>
#include <iostream>

namespace fs = std::filesystem;

int main(int argc, char **argv) {
  if (argc != 3) {
    std::cerr << "usage: fuzz-seeds EXAMPLES_DIR OUT_DIR\n";
    return 2;
  }
  // One seed is counted per harness for each scenario, so the total is the number of .json files
  // times the number of harnesses.
  size_t written = 0;
  for (const auto &entry : fs::directory_iterator(argv[1])) {
    if (entry.path().extension() != ".json") {
      continue;
    }
    vb::Scenario scenario;
    // A scenario that fails to load ends the run with status 1 (usage errors give 2); seeds
    // already written for earlier files stay on disk.
    try {
      scenario = vb::LoadScenario(entry.path().string());
    } catch (const std::exception &error) {
      std::cerr << error.what() << "\n";
      return 1;
    }
    for (const auto &harness : vb::fuzz::kHarnesses) {
      fs::path directory = fs::path(argv[2]) / harness.name;
      fs::create_directories(directory);
      std::vector<uint8_t> seed = vb::fuzz::Encode(scenario, harness.focus);
      // The seed is named by the scenario file's stem, without extension, so a rerun overwrites
      // the seed of the same name.
      std::ofstream(directory / entry.path().stem(), std::ios::binary)
          .write(reinterpret_cast<const char *>(seed.data()),
                 static_cast<std::streamsize>(seed.size()));
      written++;
    }
  }
  std::cout << "fuzz-seeds: " << written << " seeds in " << argv[2] << "\n";
  return 0;
}
