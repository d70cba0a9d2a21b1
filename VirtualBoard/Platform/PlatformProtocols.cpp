// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Platform/PlatformProtocols.h"

#include "Firmware/DependencyExpression.h"
#include "Platform/ClockProtocol.h"
#include "Platform/I2cMasterProtocol.h"
#include "Platform/MmioRecordProtocol.h"
#include "Platform/PcdProtocol.h"
#include "Platform/PlatformConfigProtocol.h"
#include "Platform/ResetProtocol.h"

#include <Protocol/DevicePath.h>
#include <Protocol/EcPlatform.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace vb {

// Builds the platform's protocol objects from a configuration but installs each one only when its
// named driver is started, or when the `install` step asks for it. A private State holds a copy of
// the configuration, the protocol objects, one installed flag per single-handle protocol and the
// list of started drivers. StartDriver checks a name against PlatformDriverNames, runs each driver
// once and installs through FirmwareCore on a new handle. The recording protocol can instead wait
// on a locate-miss hook that counts lookups. Every platform driver shares this TRUE dependency
// expression.
const std::vector<uint8_t> kPlatformDriverDepex = {DependencyExpression::kTrue,
                                                   DependencyExpression::kEnd};

namespace {

// StartDriver matches names against this same text, so the list and the match cannot disagree.
std::string MasterDriverName(size_t index) {
  return "i2c_masters[" + std::to_string(index) + "]";
}

} // namespace

// The order is the default dispatch order. Example: PCD nullopt, clock off, reset and recording
// on, two masters gives reset, mmio_record, i2c_masters[0], i2c_masters[1].
std::vector<std::string> PlatformDriverNames(const PlatformProtocolsConfig &config) {
  std::vector<std::string> names;
  // Tests whether the optional is present, not its value, so a PCD that holds FALSE still has its
  // driver.
  if (config.pcdEcBusInitialized) {
    names.push_back("pcd");
  }
  if (config.clockProtocol) {
    names.push_back("clock");
  }
  if (config.resetProtocol) {
    names.push_back("reset");
  }
  // The recording driver is listed whether it installs at once or waits for a count.
  if (config.mmioRecordProtocol || config.mmioRecordInstallAfter) {
    names.push_back("mmio_record");
  }
  if (config.platformConfigEcBusFrequency) {
    names.push_back("platform_config");
  }
  for (size_t i = 0; i < config.i2cMasters.size(); i++) {
    names.push_back(MasterDriverName(i));
  }
  return names;
}

std::string ProtocolName(const EFI_GUID &guid) {
  static const struct {
    const EFI_GUID *guid;
    const char *name;
  } kNames[] = {
      {&gEfiPcdProtocolGuid, "gEfiPcdProtocolGuid"},
      {&gEfiI2cMasterProtocolGuid, "gEfiI2cMasterProtocolGuid"},
      {&gEfiDevicePathProtocolGuid, "gEfiDevicePathProtocolGuid"},
      {&gClockProtocolGuid, "gClockProtocolGuid"},
      {&gTeldraResetProtocolGuid, "gTeldraResetProtocolGuid"},
      {&gMmioRecordProtocolGuid, "gMmioRecordProtocolGuid"},
      {&gPlatformConfigProtocolGuid, "gPlatformConfigProtocolGuid"},
      {&gEcPlatformProtocolGuid, "gEcPlatformProtocolGuid"},
  };
  // Compares the raw GUID bytes; a GUID not in the table falls back to GuidText.
  for (const auto &known : kNames) {
    if (std::memcmp(known.guid, &guid, sizeof guid) == 0) {
      return known.name;
    }
  }
  return GuidText(guid);
}

struct PlatformProtocols::State {
  State(Machine &m, FirmwareCore &f, const PlatformProtocolsConfig &c)
      : machine(m), firmware(f), config(c), clock(m, f), reset(m, f), mmioRecord(m) {}

  // The flag makes installation happen once: StartDriver and Install can both reach the same
  // protocol, and only the first call installs it, always with no existing handle.
  void InstallOnNewHandle(const EFI_GUID &guid, void *interface, bool &installed) {
    if (!installed) {
      firmware.InstallBoardProtocol(nullptr, guid, interface);
      installed = true;
    }
  }
  // The I2C master handle of `i2c_masters[i]`, with its device path.
  void InstallMaster(size_t i) {
    const I2cMasterConfig &master = config.i2cMasters[i];
    // The master protocol goes on its own handle first; the device path is then added to that same
    // handle.
    EFI_HANDLE handle =
        firmware.InstallBoardProtocol(nullptr, gEfiI2cMasterProtocolGuid, masters[i]->Interface());
    masters[i]->SetHandle(handle);
    if (master.devicePath) {
      // The bytes live in the configuration copy for as long as the board.
      firmware.InstallBoardProtocol(handle, gEfiDevicePathProtocolGuid,
                                    const_cast<uint8_t *>(master.devicePath->data()));
    }
    firmware.SetInstallStatus(handle, master.installStatus);
  }
  void InstallMmioRecord() {
    InstallOnNewHandle(gMmioRecordProtocolGuid, mmioRecord.Interface(), mmioRecordInstalled);
  }
  // A recorded access went unrecorded: the image looked for the recording
  // protocol and found nothing.
  void OnLocateMiss(const EFI_GUID &guid) {
    // Counts only misses on the recording GUID, while it is still absent and a threshold is set;
    // short-circuiting keeps other misses out of the count. With K of 3, the third miss installs
    // it and the fourth access is recorded.
    if (!mmioRecordInstalled && config.mmioRecordInstallAfter &&
        std::memcmp(&guid, &gMmioRecordProtocolGuid, sizeof(EFI_GUID)) == 0 &&
        ++unrecorded >= *config.mmioRecordInstallAfter) {
      InstallMmioRecord();
    }
  }

  Machine &machine;
  FirmwareCore &firmware;
  // A copy, so the device path bytes passed to the firmware live as long as this State.
  const PlatformProtocolsConfig config;
  // Present only when the configuration has a PCD value; "pcd" is listed under the same condition,
  // so StartDriver dereferences it only then.
  std::optional<PcdProtocol> pcd;
  ClockProtocol clock;
  ResetProtocol reset;
  MmioRecordProtocol mmioRecord;
  // Same rule as the PCD: present only when "platform_config" can be a listed driver.
  std::optional<PlatformConfigProtocol> platformConfig;
  // Held by pointer, so each object keeps its address, whose interface the firmware holds, while
  // the vector grows.
  std::vector<std::unique_ptr<I2cMasterProtocol>> masters;
  std::vector<std::string> started; // the drivers that ran
  bool pcdInstalled = false;
  bool clockInstalled = false;
  bool resetInstalled = false;
  bool mmioRecordInstalled = false;
  bool platformConfigInstalled = false;
  // Lookups of the recording protocol that missed while a threshold was pending.
  uint64_t unrecorded = 0;
};

PlatformProtocols::PlatformProtocols(Machine &machine, FirmwareCore &firmware,
                                     const PlatformProtocolsConfig &config)
    : state_(std::make_unique<State>(machine, firmware, config)) {
  // Builds the optional objects here; nothing is installed until a driver starts.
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

bool PlatformProtocols::StartDriver(const std::string &name) {
  State &s = *state_;
  const std::vector<std::string> names = PlatformDriverNames(s.config);
  // A name this configuration has no driver for: false, and nothing is recorded.
  if (std::find(names.begin(), names.end(), name) == names.end()) {
    return false;
  }
  // Starting the same driver again does nothing but still reports true.
  if (std::find(s.started.begin(), s.started.end(), name) != s.started.end()) {
    return true;
  }
  s.started.push_back(name);
  if (name == "pcd") {
    s.InstallOnNewHandle(gEfiPcdProtocolGuid, s.pcd->Interface(), s.pcdInstalled);
  } else if (name == "clock") {
    s.InstallOnNewHandle(gClockProtocolGuid, s.clock.Interface(), s.clockInstalled);
  } else if (name == "reset") {
    s.InstallOnNewHandle(gTeldraResetProtocolGuid, s.reset.Interface(), s.resetInstalled);
  } else if (name == "mmio_record") {
    // A count of unrecorded accesses decides on its own, whatever the flag says.
    if (s.config.mmioRecordInstallAfter && *s.config.mmioRecordInstallAfter != 0) {
      // The hook captures State by reference, so State must outlive any call the firmware makes to
      // it.
      s.firmware.OnLocateMiss([&s](const EFI_GUID &guid) { s.OnLocateMiss(guid); });
    } else {
      s.InstallMmioRecord();
    }
  } else if (name == "platform_config") {
    s.InstallOnNewHandle(gPlatformConfigProtocolGuid, s.platformConfig->Interface(),
                         s.platformConfigInstalled);
  } else {
    // Any other listed name is an I2C master; only the master whose name matches is installed.
    for (size_t i = 0; i < s.masters.size(); i++) {
      if (name == MasterDriverName(i)) {
        s.InstallMaster(i);
      }
    }
  }
  return true;
}

// Does not consult the configuration: it installs clock, reset or the recording protocol even when
// the board's flags leave them out, and it does not mark their driver as started.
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
  // False when the board has no PCD protocol.
  return s.pcd && s.pcd->EcBusInitialized();
}

} // namespace vb
