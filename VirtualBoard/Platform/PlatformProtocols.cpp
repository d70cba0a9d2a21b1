// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Platform/PlatformProtocols.h"

#include "Platform/ClockProtocol.h"
#include "Platform/I2cMasterProtocol.h"
#include "Platform/MmioRecordProtocol.h"
#include "Platform/PcdProtocol.h"
#include "Platform/PlatformConfigProtocol.h"
#include "Platform/ResetProtocol.h"

#include <Protocol/DevicePath.h>

#include <cstring>
#include <optional>
#include <vector>

namespace vb {

struct PlatformProtocols::State {
  State(Machine &m, FirmwareCore &f, const PlatformProtocolsConfig &c)
      : machine(m), firmware(f), config(c), clock(m, f), reset(m, f), mmioRecord(m) {}

  void InstallOnNewHandle(const EFI_GUID &guid, void *interface, bool &installed) {
    if (!installed) {
      firmware.InstallBoardProtocol(nullptr, guid, interface);
      installed = true;
    }
  }
  void InstallMmioRecord() {
    InstallOnNewHandle(gMmioRecordProtocolGuid, mmioRecord.Interface(), mmioRecordInstalled);
  }
  // A recorded access went unrecorded: the image looked for the recording
  // protocol and found nothing.
  void OnLocateMiss(const EFI_GUID &guid) {
    if (!mmioRecordInstalled && config.mmioRecordInstallAfter &&
        std::memcmp(&guid, &gMmioRecordProtocolGuid, sizeof(EFI_GUID)) == 0 &&
        ++unrecorded >= *config.mmioRecordInstallAfter) {
      InstallMmioRecord();
    }
  }

  Machine &machine;
  FirmwareCore &firmware;
  const PlatformProtocolsConfig config;
  std::optional<PcdProtocol> pcd;
  ClockProtocol clock;
  ResetProtocol reset;
  MmioRecordProtocol mmioRecord;
  std::optional<PlatformConfigProtocol> platformConfig;
  std::vector<std::unique_ptr<I2cMasterProtocol>> masters;
  bool poweredOn = false;
  bool pcdInstalled = false;
  bool clockInstalled = false;
  bool resetInstalled = false;
  bool mmioRecordInstalled = false;
  bool platformConfigInstalled = false;
  uint64_t unrecorded = 0;
};

PlatformProtocols::PlatformProtocols(Machine &machine, FirmwareCore &firmware,
                                     const PlatformProtocolsConfig &config)
    : state_(std::make_unique<State>(machine, firmware, config)) {
  State &s = *state_;
  if (s.config.pcdEcBusInitialized) {
    s.pcd.emplace(machine, firmware);
    s.pcd->DefineEcBusInitialized(*s.config.pcdEcBusInitialized);
  }
  if (s.config.platformConfigEcBusFrequency) {
    s.platformConfig.emplace(*s.config.platformConfigEcBusFrequency);
  }
  for (const auto &master : s.config.i2cMasters) {
    s.masters.push_back(
        std::make_unique<I2cMasterProtocol>(machine, firmware, master.setBusFrequencyStatus));
  }
}

PlatformProtocols::~PlatformProtocols() = default;

void PlatformProtocols::InstallAtPowerOn() {
  State &s = *state_;
  if (s.poweredOn) {
    return;
  }
  s.poweredOn = true;
  if (s.pcd) {
    s.InstallOnNewHandle(gEfiPcdProtocolGuid, s.pcd->Interface(), s.pcdInstalled);
  }
  if (s.config.clockProtocol) {
    s.InstallOnNewHandle(gClockProtocolGuid, s.clock.Interface(), s.clockInstalled);
  }
  if (s.config.resetProtocol) {
    s.InstallOnNewHandle(gTeldraResetProtocolGuid, s.reset.Interface(), s.resetInstalled);
  }
  // A count of unrecorded accesses decides on its own, whatever the flag says.
  if (s.config.mmioRecordInstallAfter) {
    if (*s.config.mmioRecordInstallAfter == 0) {
      s.InstallMmioRecord();
    } else {
      s.firmware.OnLocateMiss([&s](const EFI_GUID &guid) { s.OnLocateMiss(guid); });
    }
  } else if (s.config.mmioRecordProtocol) {
    s.InstallMmioRecord();
  }
  if (s.platformConfig) {
    s.InstallOnNewHandle(gPlatformConfigProtocolGuid, s.platformConfig->Interface(),
                         s.platformConfigInstalled);
  }
  for (size_t i = 0; i < s.masters.size(); i++) {
    const I2cMasterConfig &config = s.config.i2cMasters[i];
    EFI_HANDLE handle = s.firmware.InstallBoardProtocol(nullptr, gEfiI2cMasterProtocolGuid,
                                                        s.masters[i]->Interface());
    s.masters[i]->SetHandle(handle);
    if (config.devicePath) {
      // The bytes live in the configuration copy for as long as the board.
      s.firmware.InstallBoardProtocol(handle, gEfiDevicePathProtocolGuid,
                                      const_cast<uint8_t *>(config.devicePath->data()));
    }
    s.firmware.SetInstallStatus(handle, config.installStatus);
  }
}

bool PlatformProtocols::Install(const std::string &protocol) {
  State &s = *state_;
  if (protocol == "mmio_record") {
    s.InstallMmioRecord();
  } else if (protocol == "clock") {
    s.InstallOnNewHandle(gClockProtocolGuid, s.clock.Interface(), s.clockInstalled);
  } else if (protocol == "reset") {
    s.InstallOnNewHandle(gTeldraResetProtocolGuid, s.reset.Interface(), s.resetInstalled);
  } else {
    return false;
  }
  return true;
}

bool PlatformProtocols::PcdEcBusInitialized() const {
  const State &s = *state_;
  return s.pcd && s.pcd->EcBusInitialized();
}

} // namespace vb
