// SPDX-License-Identifier: BSD-2-Clause-Patent
// Power-on: the driver image is loaded and the board's firmware core
// dispatches it with the platform's drivers, each by its dependency
// expression, in the firmware volumes the configuration's `dispatch` gives.
// The platform's drivers are the stand-ins that install the protocols the
// driver looks up; the image's expression is the one its build wrote.
#include "Board/BoardParts.h"

#include "Core/StatusText.h"
#include "Image/DepexFile.h"

#include <memory>
#include <stdexcept>

namespace vb {
namespace {

ImageSettings SettingsFrom(const BoardConfig &config, const BoardOptions &options) {
  ImageSettings settings;
  settings.boardServesDelays = !options.counterDelay;
  settings.debugPropertyMask = config.debugPropertyMask;
  if (config.ecBusMutex) {
    settings.ecBusMutexId = config.ecBusMutex->id;
    settings.ecBusMutexOwner = config.ecBusMutex->owner;
  }
  return settings;
}

// One volume of every platform driver in the default order, then the image.
std::vector<DispatchVolume> DefaultVolumes(const BoardConfig &config) {
  DispatchVolume volume;
  volume.drivers = PlatformDriverNames(config);
  volume.drivers.push_back(kDriverImageName);
  return {volume};
}

} // namespace

void Board::Dispatch(DriverFile *image) {
  Parts &p = *parts_;
  if (p.dispatcher) {
    if (image != nullptr) {
      p.dispatcher->AddVolume(FirmwareVolume{{}, {*image}});
    }
    p.dispatcher->Dispatch();
    return;
  }
  p.dispatcher = std::make_unique<Dispatcher>(
      p.machine.trace(),
      [&p](const EFI_GUID &guid) { return p.firmware.FindProtocol(guid) != nullptr; },
      ProtocolName);
  // A driver's file: the image's, or a platform driver's, which installs its
  // protocol when started.
  auto file = [&p, image](const std::string &name, std::vector<DriverFile> &into) {
    if (name == kDriverImageName) {
      if (image != nullptr) {
        into.push_back(*image);
      }
      return;
    }
    into.push_back(DriverFile{name, kPlatformDriverDepex, [&p, name] {
                                p.platform.StartDriver(name);
                                return true;
                              }});
  };
  const std::vector<DispatchVolume> volumes =
      p.config.dispatch.empty() ? DefaultVolumes(p.config) : p.config.dispatch;
  for (const DispatchVolume &names : volumes) {
    FirmwareVolume volume;
    for (const std::string &name : names.apriori) {
      file(name, volume.apriori);
    }
    for (const std::string &name : names.drivers) {
      file(name, volume.drivers);
    }
    p.dispatcher->AddVolume(std::move(volume));
  }
  p.dispatcher->Dispatch();
}

void Board::DispatchPlatform() {
  if (!parts_->dispatcher) {
    Dispatch(nullptr);
  }
}

Status Board::Boot() {
  if (halted()) {
    return EFI_ABORTED;
  }
  Parts &p = *parts_;
  p.machine.ArmWatchdog();
  DriverImage *image = p.options.image;
  if (image != nullptr) {
    image->Reset(p.machine, SettingsFrom(p.config, p.options));
  } else {
    std::string path =
        p.options.imagePath.empty() ? DriverImage::DefaultPath() : p.options.imagePath;
    p.images.push_back(DriverImage::Load(path, p.machine, SettingsFrom(p.config, p.options)));
    image = p.images.back().get();
  }
  if (!image->Depex()) {
    throw std::runtime_error("cannot dispatch the driver image " + image->Path() +
                             ": it has no dependency expression, which its build writes at " +
                             DepexFilePlaces(image->Path()));
  }
  // The dispatcher keeps the file, and may start it in a later dispatch.
  auto status = std::make_shared<Status>(EFI_NOT_STARTED);
  DriverFile file{kDriverImageName, *image->Depex(), [this, &p, image, status] {
                    EFI_HANDLE handle = nullptr;
                    if (!RunEntry(*image, handle, *status, false)) {
                      return false;
                    }
                    trace().Emit("boot", {{"status", StatusName(*status)}});
                    if (EFI_ERROR(*status)) {
                      p.firmware.UnloadImage(handle);
                    }
                    return true;
                  }};
  Dispatch(&file);
  return *status;
}

} // namespace vb
