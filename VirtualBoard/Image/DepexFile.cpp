// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Image/DepexFile.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vb {
namespace {

namespace fs = std::filesystem;

// Beside the image, then where an EDK II module's DEBUG folder has it.
std::vector<fs::path> Places(const std::string &imagePath) {
  const fs::path image(imagePath);
  const fs::path name = image.stem().string() + ".depex";
  std::vector<fs::path> places = {image.parent_path() / name};
  if (image.parent_path().filename() == "DEBUG") {
    places.push_back(image.parent_path().parent_path() / "OUTPUT" / name);
  }
  return places;
}

} // namespace

std::optional<std::vector<uint8_t>> ReadDepexFile(const std::string &imagePath) {
  for (const fs::path &place : Places(imagePath)) {
    if (!fs::is_regular_file(place)) {
      continue;
    }
    std::ifstream stream(place, std::ios::binary);
    std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(stream), {});
    if (!stream && !stream.eof()) {
      throw std::runtime_error("cannot read the dependency expression " + place.string());
    }
    return bytes;
  }
  return std::nullopt;
}

std::string DepexFilePlaces(const std::string &imagePath) {
  std::string text;
  for (const fs::path &place : Places(imagePath)) {
    text += (text.empty() ? "" : " or ") + place.string();
  }
  return text;
}

} // namespace vb
