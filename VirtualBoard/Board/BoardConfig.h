// SPDX-License-Identifier: BSD-2-Clause-Patent
// How the virtual board is set up before power-on: the `board` object of a
// scenario. Each part owns its configuration, declared beside it; the board
// gathers them, so that their fields read as the board's own
// (config.pcdEcBusInitialized, config.poolFail), as the scenario names them,
// and adds what it patches into the driver image when it loads it. The
// defaults describe a healthy board.
#pragma once

#include "Devices/EmbeddedController.h"
#include "Devices/I2cController.h"
#include "Devices/Pl011.h"
#include "Firmware/FirmwareCore.h"
#include "Platform/PlatformProtocols.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vb {

// The hardware mutex that guards the EC bus, as the image's settings name it.
struct MutexConfig {
  uint8_t id;
  uint8_t owner;
};

// The driver image among the drivers a `dispatch` names, by its module name.
inline constexpr const char *kDriverImageName = "EcPlatformDxe";

// One firmware volume of a `dispatch`: the drivers by name (the platform's,
// PlatformDriverNames, and the image, kDriverImageName), those of its
// a-priori list apart.
struct DispatchVolume {
  std::vector<std::string> apriori;
  std::vector<std::string> drivers;
};

struct BoardConfig : FirmwareConfig, PlatformProtocolsConfig {
  // The volumes the dispatcher finds in turn; empty: one volume of the
  // platform's drivers in their default order, then the image.
  std::vector<DispatchVolume> dispatch;
  UartConfig uart;
  I2cControllerConfig ecBusController;
  I2cRevision i2cRevision = kDefaultI2cRevision; // of every I2C controller
  EcConfig ec;
  // Patched into the image when it is loaded.
  uint8_t debugPropertyMask = 0x21;
  std::optional<MutexConfig> ecBusMutex; // nullopt: the image's own build settings
};

} // namespace vb
