// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Image/DriverImage.h"

#include "Image/EmulatedImage.h"
#include "Image/HostImage.h"
#include "Image/PeFile.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace vb {
namespace {

constexpr uint8_t kElfMagic[] = {0x7F, 'E', 'L', 'F'};

std::vector<uint8_t> ReadWhole(const std::string &path) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream) {
    throw std::runtime_error("cannot load the driver image " + path + ": cannot read the file");
  }
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(stream), {});
}

} // namespace

std::unique_ptr<DriverImage> DriverImage::Load(const std::string &path, Machine &machine,
                                               const ImageSettings &settings) {
  const std::vector<uint8_t> file = ReadWhole(path);
  if (file.size() >= sizeof kElfMagic && std::equal(kElfMagic, kElfMagic + 4, file.begin())) {
    return HostImage::Load(path, machine, settings);
  }
  if (LooksLikePe(file)) {
    return EmulatedImage::Load(path, file, machine, settings);
  }
  throw std::runtime_error("cannot load the driver image " + path +
                           ": neither an ELF shared object (the host build) nor a PE image");
}

std::unique_ptr<DriverImage> DriverImage::LoadApplication(const std::string &path,
                                                          Machine &machine) {
  const std::vector<uint8_t> file = ReadWhole(path);
  if (file.size() >= sizeof kElfMagic && std::equal(kElfMagic, kElfMagic + 4, file.begin())) {
    return HostImage::LoadApplication(path);
  }
  if (LooksLikePe(file)) {
    return EmulatedImage::LoadApplication(path, file, machine);
  }
  throw std::runtime_error("cannot start the application image " + path +
                           ": neither an ELF shared object (the host build) nor a PE image");
}

bool DriverImage::IsPeFile(const std::string &path) {
  std::ifstream stream(path, std::ios::binary);
  std::vector<uint8_t> start(2);
  stream.read(reinterpret_cast<char *>(start.data()), static_cast<std::streamsize>(start.size()));
  return stream && LooksLikePe(start);
}

std::string DriverImage::ApplicationPath(const std::string &name, const std::string &driverPath) {
  if (name.find('/') != std::string::npos) {
    return name;
  }
  const size_t slash = driverPath.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : driverPath.substr(0, slash + 1);
  if (name.find('.') != std::string::npos) {
    return folder + name;
  }
  return folder + name + (IsPeFile(driverPath) ? ".efi" : ".so");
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
