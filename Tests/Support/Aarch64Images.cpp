// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Aarch64Images.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace vb {

std::vector<std::string> Aarch64Images(const std::string &shipped) {
  // The shipped image is always first, so it is always index 0.
  std::vector<std::string> paths = {shipped};
  if (const char *edk2 = std::getenv("EC_EDK2_IMAGES")) {
    std::istringstream list(edk2);
    // Splits on colons and drops empty pieces, so leading, trailing or doubled colons add nothing.
    for (std::string path; std::getline(list, path, ':');) {
      if (!path.empty()) {
        paths.push_back(path);
      }
    }
  }
  return paths;
}

std::string Aarch64ImageName(const testing::TestParamInfo<std::string> &info) {
  if (info.index == 0) {
    return "Shipped";
  }
  // .../RELEASE_GCC/AARCH64/EcPlatformDxe.efi
  std::string name =
      std::filesystem::path(info.param).parent_path().parent_path().filename().string();
  for (char &c : name) {
    // Test names may hold only letters, digits and underscores.
    c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  }
  // The index keeps names distinct when two builds share a folder name.
  return name + "_" + std::to_string(info.index);
}

} // namespace vb
