// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Image/DepexFile.h"

#include "Core/InputFile.h"

#include <filesystem>

namespace vb {
namespace {

namespace fs = std::filesystem;

// Beside the image, then where an EDK II module's DEBUG folder has it.
std::vector<fs::path> Places(const std::string &imagePath) {
  const fs::path image(imagePath);
  // For /b/DEBUG/Foo.efi the stem gives Foo.depex, so the places are /b/DEBUG/Foo.depex and then
  // /b/OUTPUT/Foo.depex; an image in any other folder gives only the first.
  const fs::path name = image.stem().string() + ".depex";
  std::vector<fs::path> places = {image.parent_path() / name};
  if (image.parent_path().filename() == "DEBUG") {
    places.push_back(image.parent_path().parent_path() / "OUTPUT" / name);
  }
  return places;
}

} // namespace

std::optional<std::string> FindDepexFile(const std::string &imagePath) {
  for (const fs::path &place : Places(imagePath)) {
    // The error_code overload makes a place that cannot be checked count as absent instead of
    // throwing; the first place that exists, in Places' order, wins.
    std::error_code error;
    if (fs::exists(place, error)) {
      return place.string();
    }
  }
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> ReadDepexFile(const std::string &imagePath) {
  const std::optional<std::string> place = FindDepexFile(imagePath);
  if (!place) {
    return std::nullopt;
  }
  return ReadInputBytes(*place, "a dependency expression", kMaxImageBytes);
}

std::string DepexFilePlaces(const std::string &imagePath) {
  std::string text;
  for (const fs::path &place : Places(imagePath)) {
    // The places are joined with " or ", with no separator before the first.
    text += (text.empty() ? "" : " or ") + place.string();
  }
  return text;
}

} // namespace vb
