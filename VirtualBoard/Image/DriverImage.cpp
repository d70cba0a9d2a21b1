// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Image/DriverImage.h"

#include "Image/DepexFile.h"
#include "Image/EmulatedImage.h"
#include "Image/HostImage.h"
#include "Image/PeFile.h"

#include "Core/InputFile.h"
#include "Image/HostElf.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <unistd.h>

namespace vb {
namespace {

// Every message this file throws starts with this lead, chosen by the kind the file is read as.
std::string Intro(const std::string &path, ImageKind kind) {
  return kind == ImageKind::Driver ? "cannot load the driver image " + path
                                   : "cannot start the application image " + path;
}

// The file's contents, read once: what is checked is what is loaded.
std::vector<uint8_t> ReadImage(const std::string &path, ImageKind kind) {
  try {
    // For path a.so and a reader message "a.so: too large", the substring past the path and its
    // two-character separator leaves "too large".
    return ReadInputBytes(path, "an image", kMaxImageBytes);
  } catch (const std::runtime_error &error) {
    // The reader's message starts with the path, which the intro names.
    throw std::runtime_error(Intro(path, kind) + ": " +
                             std::string(error.what()).substr(path.size() + 2));
  }
}

// The file checked as `kind`: true for a host build, false for a PE image
// (placed and relocated later, by its loader).
bool CheckedHostBuild(const std::string &path, const std::vector<uint8_t> &file, ImageKind kind) {
  if (LooksLikeElf(file)) {
    CheckHostElf(file, Intro(path, kind), kind);
    return true;
  }
  if (!LooksLikePe(file)) {
    throw std::runtime_error(Intro(path, kind) +
                             ": neither an ELF shared object (the host build) nor a PE image");
  }
  std::string error;
  const std::optional<PeFile> pe = ReadPeFile(file, error);
  if (!pe) {
    throw std::runtime_error(Intro(path, kind) + ": " + error);
  }
  // Subsystem 10 marks an application, and 11 or 12 a driver, as the messages below say; an
  // application loaded as a driver gets its own message.
  const bool application = pe->subsystem == PeFile::kEfiApplication;
  const bool driver =
      pe->subsystem == PeFile::kEfiBootServiceDriver || pe->subsystem == PeFile::kEfiRuntimeDriver;
  if (kind == ImageKind::Driver && !driver) {
    throw std::runtime_error(Intro(path, kind) + ": " +
                             (application ? std::string("an EFI application (subsystem 10), "
                                                        "not a driver")
                                          : "subsystem " + std::to_string(pe->subsystem) +
                                                " is not an EFI driver's (11 or 12)"));
  }
  if (kind == ImageKind::Application && !application) {
    throw std::runtime_error(Intro(path, kind) + ": subsystem " + std::to_string(pe->subsystem) +
                             " is not an EFI application's (10)");
  }
  // False only for a PE image whose subsystem fits `kind`; callers then take the emulated path.
  return false;
}

} // namespace

std::unique_ptr<DriverImage> DriverImage::Load(const std::string &path, Machine &machine,
                                               const ImageSettings &settings) {
  const std::vector<uint8_t> file = ReadImage(path, ImageKind::Driver);
  std::unique_ptr<DriverImage> image;
  if (CheckedHostBuild(path, file, ImageKind::Driver)) {
    image = HostImage::Load(path, file, machine, settings);
  } else {
    image = EmulatedImage::Load(path, file, machine, settings);
  }
  // Path and dependency expression are set here, after the kind-specific load, so both kinds carry
  // them; LoadApplication sets neither, leaving Path() empty and Depex() nullopt.
  image->path_ = path;
  // A missing depex file gives nullopt, but one that exists and cannot be read throws, after the
  // image itself has loaded.
  image->depex_ = ReadDepexFile(path);
  return image;
}

std::unique_ptr<DriverImage> DriverImage::LoadApplication(const std::string &path,
                                                          Machine &machine) {
  const std::vector<uint8_t> file = ReadImage(path, ImageKind::Application);
  if (CheckedHostBuild(path, file, ImageKind::Application)) {
    return HostImage::LoadApplication(path, file);
  }
  return EmulatedImage::LoadApplication(path, file, machine);
}

std::vector<std::string> DriverImage::Check(const std::string &path, ImageKind kind) {
  const std::vector<uint8_t> file = ReadImage(path, kind);
  // The image is always listed first; a PE image adds the file EmulatedImage::Check returns.
  std::vector<std::string> files = {path};
  if (!CheckedHostBuild(path, file, kind)) {
    files.push_back(EmulatedImage::Check(path, file));
  }
  // ReadDepexFile reads the whole file so that an unreadable one throws here as it would in Load;
  // FindDepexFile then gives its name.
  if (kind == ImageKind::Driver && ReadDepexFile(path)) {
    files.push_back(*FindDepexFile(path));
  }
  return files;
}

bool DriverImage::IsPeFile(const std::string &path) {
  std::ifstream stream(path, std::ios::binary);
  std::vector<uint8_t> start(2);
  // Only the first two bytes are read; a missing file or one shorter than two bytes leaves the
  // stream failed, which gives false.
  stream.read(reinterpret_cast<char *>(start.data()), static_cast<std::streamsize>(start.size()));
  return stream && LooksLikePe(start);
}

std::string DriverImage::ApplicationPath(const std::string &name, const std::string &driverPath) {
  if (name.find('/') != std::string::npos) {
    return name;
  }
  // With the driver at /b/Driver.efi, "Tool.efi" gives /b/Tool.efi and "EcTool" gives
  // /b/EcTool.efi or /b/EcTool.so by the driver file's first bytes, not its extension; a driver
  // path without a slash gives no folder.
  const size_t slash = driverPath.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : driverPath.substr(0, slash + 1);
  if (name.find('.') != std::string::npos) {
    return folder + name;
  }
  return folder + name + (IsPeFile(driverPath) ? ".efi" : ".so");
}

std::string DriverImage::DefaultPath() {
  if (const char *fromEnvironment = std::getenv("EC_IMAGE")) {
    // An EC_IMAGE that is set but empty counts as unset.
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
  // readlink writes no terminator, so the returned length bounds the string; when it fails, the
  // bare name is returned, relative to the working directory.
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    return name;
  }
  std::string program(self, static_cast<size_t>(length));
  // If the link held no slash, npos + 1 wraps to 0 and the result is the name alone.
  size_t slash = program.rfind('/');
  return program.substr(0, slash + 1) + name;
}

} // namespace vb
