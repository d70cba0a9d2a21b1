// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Image/DriverImage.h"

#include "Image/EmulatedImage.h"
#include "Image/HostImage.h"
#include "Image/PeFile.h"

#include "Core/InputFile.h"
#include "Image/HostElf.h"

#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace vb {
namespace {

std::string Intro(const std::string &path, ImageKind kind) {
  return kind == ImageKind::Driver ? "cannot load the driver image " + path
                                   : "cannot start the application image " + path;
}

// The file's contents, read once: what is checked is what is loaded.
std::vector<uint8_t> ReadImage(const std::string &path, ImageKind kind) {
  try {
    return ReadInputBytes(path, "an image", kMaxImageBytes);
  } catch (const std::runtime_error &error) {
    // The reader's message starts with the path, which the intro names.
    throw std::runtime_error(Intro(path, kind) + ": " +
                             std::string(error.what()).substr(path.size() + 2));
  }
}

// The file checked as `kind`; false when it is a PE image (a driver only).
bool CheckedHostBuild(const std::string &path, const std::vector<uint8_t> &file, ImageKind kind) {
  if (LooksLikeElf(file)) {
    CheckHostElf(file, Intro(path, kind), kind);
    return true;
  }
  if (kind == ImageKind::Driver && LooksLikePe(file)) {
    return false;
  }
  throw std::runtime_error(Intro(path, kind) + (kind == ImageKind::Driver
                                                    ? ": neither an ELF shared object (the host "
                                                      "build) nor a PE image"
                                                    : ": not an ELF shared object (the host "
                                                      "build)"));
}

} // namespace

std::unique_ptr<DriverImage> DriverImage::Load(const std::string &path, Machine &machine,
                                               const ImageSettings &settings) {
  const std::vector<uint8_t> file = ReadImage(path, ImageKind::Driver);
  if (CheckedHostBuild(path, file, ImageKind::Driver)) {
    return HostImage::Load(path, file, machine, settings);
  }
  return EmulatedImage::Load(path, file, machine, settings);
}

std::unique_ptr<DriverImage> DriverImage::LoadApplication(const std::string &path) {
  const std::vector<uint8_t> file = ReadImage(path, ImageKind::Application);
  CheckedHostBuild(path, file, ImageKind::Application);
  return HostImage::LoadApplication(path, file);
}

std::vector<std::string> DriverImage::Check(const std::string &path, ImageKind kind) {
  const std::vector<uint8_t> file = ReadImage(path, kind);
  if (CheckedHostBuild(path, file, kind)) {
    return {path};
  }
  return {path, EmulatedImage::Check(path, file)};
}

std::string DriverImage::DefaultPath() {
  if (const char *fromEnvironment = std::getenv("EC_IMAGE")) {
    if (*fromEnvironment != '\0') {
      return fromEnvironment;
    }
  }
  return BesideProgram(EC_DEFAULT_IMAGE_NAME);
}

std::string DriverImage::BesideProgram(const std::string &name) {
  if (name.find('/') != std::string::npos) {
    return name;
  }
  char self[4096];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    return name;
  }
  std::string program(self, static_cast<size_t>(length));
  size_t slash = program.rfind('/');
  return program.substr(0, slash + 1) + name;
}

} // namespace vb
