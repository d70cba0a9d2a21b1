// SPDX-License-Identifier: BSD-2-Clause-Patent
// The board's parts, shared by the files that assemble it (Board.cpp),
// dispatch its drivers (PowerOn.cpp), call into its images (CallerHarness.cpp)
// and check it after each step (StepChecks.cpp). Private to Board/.
#pragma once

#include "Board/Board.h"
#include "Devices/EmbeddedController.h"
#include "Devices/HwMutexBlock.h"
#include "Devices/I2cBus.h"
#include "Devices/I2cController.h"
#include "Devices/Pl011.h"
#include "Devices/Vcd.h"
#include "Firmware/FirmwareCore.h"
#include "Image/DriverImage.h"
#include "Platform/PlatformProtocols.h"

#include <Protocol/LoadedImage.h>

#include <array>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vb {

constexpr int kControllers = 8;
constexpr int kEcController = 6;

struct Board::Parts {
  // The parts keep references to the board's own copy of the configuration.
  Parts(const BoardConfig &givenConfig, const BoardOptions &givenOptions)
      : config(givenConfig), options(givenOptions), firmware(machine, config),
        uart(machine, config.uart), hwMutex(machine), ec(machine, config.ec),
        platform(machine, firmware, config) {
    for (int n = 0; n < kControllers; n++) {
      buses[n] = std::make_unique<I2cBus>(machine, n);
      controllers[n] = std::make_unique<I2cController>(machine, n, *buses[n], config.i2cRevision);
    }
  }

  BoardConfig config;
  BoardOptions options;
  Machine machine;
  FirmwareCore firmware;
  Pl011 uart;
  std::unique_ptr<VcdWriter> vcd; // outlives the bus that draws on it
  std::array<std::unique_ptr<I2cBus>, kControllers> buses;
  std::array<std::unique_ptr<I2cController>, kControllers> controllers;
  HwMutexBlock hwMutex;
  EmbeddedController ec;
  PlatformProtocols platform;
  // Built at the first dispatch.
  std::unique_ptr<Dispatcher> dispatcher;
  // Armed on the machine for the next EC command.
  std::optional<StallPoint> nextCommandStall;
  // The loaded image protocol of each image, with its load options; kept in
  // place for as long as the images.
  struct LoadedImage {
    EFI_LOADED_IMAGE_PROTOCOL protocol{};
    std::u16string options;
  };
  std::list<LoadedImage> loadedImages;
  // Last, so that the images go before anything they may point into.
  std::vector<std::unique_ptr<DriverImage>> images;

  // A `fault` event: a firmware rule or a caller's guarantee broken.
  void Fault(const std::string &what) { machine.trace().Emit("fault", {{"what", what}}); }
};

} // namespace vb
