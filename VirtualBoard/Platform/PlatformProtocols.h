// SPDX-License-Identifier: BSD-2-Clause-Patent
// The platform's protocols that the driver finds through boot services: the
// PCD protocol (a dynamic-ex database holding PcdEcBusInitialized), the clock
// and reset protocols, the register-write recording protocol, the platform
// configuration protocol, and the I2C master protocol on the handles of
// `i2c_masters` with their device paths. Each comes from a platform driver of
// its own that installs it on a new handle when the dispatcher starts it
// (one driver per I2C master handle); each such driver needs nothing of the
// others, so its dependency expression is TRUE. Each call the driver makes on
// them is a trace event (`pcd`, `clock`, `reset`, `record`,
// `set_bus_frequency`).
//
// The recording protocol can come late: with `install_after_records` K its
// driver, once started, installs it only when K recorded accesses went
// unrecorded, counted as the image's lookups of it that found nothing (one
// per recorded access while it is missing), so the access after the K-th is
// recorded.
#pragma once

#include "Core/Machine.h"
#include "Firmware/FirmwareCore.h"
#include "Platform/I2cMasterProtocol.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vb {

// Which protocols the platform provides at power-on, and how.
struct PlatformProtocolsConfig {
  std::optional<bool> pcdEcBusInitialized = false; // nullopt: no PCD protocol
  bool clockProtocol = true;
  bool resetProtocol = true;
  bool mmioRecordProtocol = true;
  // Installed only once this many recorded accesses have gone unrecorded.
  std::optional<uint32_t> mmioRecordInstallAfter;
  std::optional<uint32_t> platformConfigEcBusFrequency; // nullopt: no configuration protocol
  std::vector<I2cMasterConfig> i2cMasters{I2cMasterConfig{VendorI2cDevicePath(6)}};
};

// The platform's drivers that the configuration asks for, by the names a
// scenario's `dispatch` gives them, in their default order: "pcd", "clock",
// "reset", "mmio_record", "platform_config", then "i2c_masters[0]", ...
std::vector<std::string> PlatformDriverNames(const PlatformProtocolsConfig &config);

// The dependency expression of each platform driver: TRUE.
extern const std::vector<uint8_t> kPlatformDriverDepex;

// The name firmware sources give a protocol's GUID (gEfiPcdProtocolGuid,
// gEcPlatformProtocolGuid, ...), for the trace; another GUID in registry form.
std::string ProtocolName(const EFI_GUID &guid);

class PlatformProtocols {
public:
  PlatformProtocols(Machine &machine, FirmwareCore &firmware,
                    const PlatformProtocolsConfig &config);
  ~PlatformProtocols();
  // Runs the platform driver of that name (PlatformDriverNames), which
  // installs what it produces; a driver runs once. False for a name the
  // configuration has no driver of.
  bool StartDriver(const std::string &name);
  // The `install` step: installs a platform protocol now ("mmio_record",
  // "clock" or "reset"; one already installed stays as it is).
  // Returns false for a name it does not know.
  bool Install(const std::string &protocol);

  bool PcdEcBusInitialized() const;

private:
  struct State;
  std::unique_ptr<State> state_;
};

} // namespace vb
