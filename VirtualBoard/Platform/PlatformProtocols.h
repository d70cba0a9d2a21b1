// SPDX-License-Identifier: BSD-2-Clause-Patent
// The platform's protocols that the driver finds through boot services, each
// installed on a handle of its own as the board's set-up: the PCD protocol (a
// dynamic-ex database holding PcdEcBusInitialized), the clock and reset
// protocols, the register-write recording protocol, the platform
// configuration protocol, and the I2C master protocol on the handles of
// `i2c_masters` with their device paths. Each call the driver makes on them is
// a trace event (`pcd`, `clock`, `reset`, `record`, `set_bus_frequency`).
//
// The recording protocol can come late: with `install_after_records` K it is
// installed once K recorded accesses went unrecorded, counted as the image's
// lookups of it that found nothing (one per recorded access while it is
// missing), so the access after the K-th is recorded.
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

class PlatformProtocols {
public:
  PlatformProtocols(Machine &machine, FirmwareCore &firmware,
                    const PlatformProtocolsConfig &config);
  ~PlatformProtocols();
  // Installs what the configuration asks for at power-on.
  void InstallAtPowerOn();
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
