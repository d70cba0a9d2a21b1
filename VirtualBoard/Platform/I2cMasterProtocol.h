// SPDX-License-Identifier: BSD-2-Clause-Patent
// The PI I2C master protocol of one I2C master handle, as the platform's I2C
// master driver produces it. Only SetBusFrequency does real work: it sets the
// highest bus clock the controller's dividers make at or below the request,
// 200 MHz / (22 x (DIV_A + 1) x (DIV_B + 1)) with DIV_A 0..3 and DIV_B 0..63,
// and writes it back; a request below the slowest setting is EFI_UNSUPPORTED.
// A configured failure status is returned instead, with nothing written back.
// Each call is a `set_bus_frequency` event {handle, hz, result_hz, status}.
#pragma once

#include "Core/Machine.h"
#include "Core/StatusText.h"
#include "Firmware/FirmwareCore.h"

#include <Protocol/I2cMaster.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace vb {

// One handle carrying the I2C master protocol.
struct I2cMasterConfig {
  // Bytes of the device path (every node, end node included); nullopt: the
  // handle has no device path protocol.
  std::optional<std::vector<uint8_t>> devicePath;
  Status setBusFrequencyStatus = 0; // what SetBusFrequency returns
  Status installStatus = 0;         // what installing a protocol on this handle returns
};

// The vendor hardware node naming I2C controller `controller`, then the end node.
std::vector<uint8_t> VendorI2cDevicePath(uint8_t controller);

// The frequency a request of `hz` achieves; nullopt when none is low enough.
std::optional<uint64_t> AchievableBusFrequency(uint64_t hz);

class I2cMasterProtocol {
public:
  I2cMasterProtocol(Machine &machine, FirmwareCore &firmware, Status setBusFrequencyStatus);
  I2cMasterProtocol(const I2cMasterProtocol &) = delete;
  I2cMasterProtocol &operator=(const I2cMasterProtocol &) = delete;

  EFI_I2C_MASTER_PROTOCOL *Interface() { return &instance_.interface; }
  // The handle it was installed on (for the trace).
  void SetHandle(EFI_HANDLE handle) { handle_ = handle; }

private:
  // The interface first, so that the functions find their owner from `This`.
  struct Instance {
    EFI_I2C_MASTER_PROTOCOL interface;
    I2cMasterProtocol *owner;
  };
  static I2cMasterProtocol *Owner(const EFI_I2C_MASTER_PROTOCOL *This);
  static EFI_STATUS EFIAPI SetBusFrequency(CONST EFI_I2C_MASTER_PROTOCOL *This,
                                           UINTN *BusClockHertz);
  static EFI_STATUS EFIAPI Reset(CONST EFI_I2C_MASTER_PROTOCOL *This);
  static EFI_STATUS EFIAPI StartRequest(CONST EFI_I2C_MASTER_PROTOCOL *This, UINTN SlaveAddress,
                                        EFI_I2C_REQUEST_PACKET *RequestPacket, EFI_EVENT Event,
                                        EFI_STATUS *I2cStatus);

  Machine &machine_;
  FirmwareCore &firmware_;
  Status setBusFrequencyStatus_;
  EFI_HANDLE handle_ = nullptr;
  Instance instance_;
};

} // namespace vb
