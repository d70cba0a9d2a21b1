// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Platform/I2cMasterProtocol.h"

#include "Core/StatusText.h"
#include "Devices/I2cController.h"

namespace vb {
namespace {

// The Cadence controller: a 16-byte FIFO and an 8-bit transfer size.
const EFI_I2C_CONTROLLER_CAPABILITIES kCapabilities = {sizeof(EFI_I2C_CONTROLLER_CAPABILITIES), 255,
                                                       255, 255};

} // namespace

// The node length 29 is 4 header bytes, 16 GUID bytes and 9 vendor bytes; with the 4-byte end node
// the whole path is 33 bytes.
std::vector<uint8_t> VendorI2cDevicePath(uint8_t controller) {
  // Hardware / vendor node: header, the platform's I2C controller GUID, then
  // vendor data whose byte 8 (node byte 28) is the controller number.
  std::vector<uint8_t> path = {0x01, 0x04, 29, 0x00};
  const uint8_t kI2cControllerGuid[16] = {0x3A, 0x5B, 0x1C, 0x7E, 0x42, 0x90, 0x4D, 0x11,
                                          0xA1, 0x6C, 0x2E, 0x0B, 0x9F, 0x13, 0x57, 0xC8};
  path.insert(path.end(), kI2cControllerGuid, kI2cControllerGuid + 16);
  const uint8_t vendorData[9] = {0, 0, 0, 0, 0, 0, 0, 0, controller};
  path.insert(path.end(), vendorData, vendorData + 9);
  // End of the entire device path.
  path.insert(path.end(), {0x7F, 0xFF, 0x04, 0x00});
  return path;
}

// Tries all 256 divisor pairs and keeps the highest frequency that passes; integer division only
// lowers a frequency further. The widest divisor is 22 x 4 x 64 = 5632, so a request below the
// input clock over 5632 finds nothing.
std::optional<uint64_t> AchievableBusFrequency(uint64_t hz) {
  std::optional<uint64_t> best;
  for (uint64_t a = 0; a < 4; a++) {
    for (uint64_t b = 0; b < 64; b++) {
      uint64_t divisor = 22 * (a + 1) * (b + 1);
      // The exact clock, not its rounded value, must not exceed the request.
      if (hz != 0 && kI2cInputClockHz <= hz * divisor) {
        // With a 200 MHz input, 100 kHz needs a divisor of at least 2000. The smallest product
        // reaching that is 22 x 4 x 23 = 2024 (DIV_A 3, DIV_B 22), giving 98814 Hz.
        uint64_t achieved = kI2cInputClockHz / divisor;
        if (!best || achieved > *best) {
          best = achieved;
        }
      }
    }
  }
  return best;
}

I2cMasterProtocol::I2cMasterProtocol(Machine &machine, FirmwareCore &firmware,
                                     Status setBusFrequencyStatus)
    : machine_(machine), firmware_(firmware),
      setBusFrequencyStatus_(setBusFrequencyStatus), instance_{{&SetBusFrequency, &Reset,
                                                                &StartRequest, &kCapabilities},
                                                               this} {
  const EFI_I2C_MASTER_PROTOCOL &i2c = instance_.interface;
  machine.hostFunctions().Add(i2c.SetBusFrequency, i2c.Reset, i2c.StartRequest);
}

// Only valid for a pointer that Interface() returned, since the owner is read from the word after
// the interface.
I2cMasterProtocol *I2cMasterProtocol::Owner(const EFI_I2C_MASTER_PROTOCOL *This) {
  return This == nullptr ? nullptr : reinterpret_cast<const Instance *>(This)->owner;
}

EFI_STATUS EFIAPI I2cMasterProtocol::SetBusFrequency(CONST EFI_I2C_MASTER_PROTOCOL *This,
                                                     UINTN *BusClockHertz) {
  I2cMasterProtocol *self = Owner(This);
  if (self == nullptr || BusClockHertz == nullptr) {
    if (self != nullptr) {
      self->machine_.ModelReport("i2c_master", "SetBusFrequency without a frequency pointer");
    }
    return EFI_INVALID_PARAMETER;
  }
  const uint64_t asked = *BusClockHertz;
  // A configured failure skips the calculation, so the caller's frequency stays as it was and the
  // trace shows result_hz equal to hz.
  Status status = self->setBusFrequencyStatus_;
  if (status == EFI_SUCCESS) {
    if (std::optional<uint64_t> achieved = AchievableBusFrequency(asked)) {
      *BusClockHertz = static_cast<UINTN>(*achieved);
    } else {
      // This path also leaves *BusClockHertz untouched.
      status = EFI_UNSUPPORTED;
    }
  }
  // Emitted for every call that got past the pointer checks, whether it succeeded or not.
  self->machine_.trace().Emit("set_bus_frequency",
                              {{"handle", self->firmware_.HandleNumber(self->handle_)},
                               {"hz", asked},
                               {"result_hz", static_cast<uint64_t>(*BusClockHertz)},
                               {"status", StatusName(status)}});
  return status;
}

// There is nothing to reset; this succeeds even for a null This.
EFI_STATUS EFIAPI I2cMasterProtocol::Reset(CONST EFI_I2C_MASTER_PROTOCOL *) {
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI I2cMasterProtocol::StartRequest(CONST EFI_I2C_MASTER_PROTOCOL *This, UINTN,
                                                  EFI_I2C_REQUEST_PACKET *, EFI_EVENT,
                                                  EFI_STATUS *) {
  // Transfers on this board go through the controller's registers.
  if (I2cMasterProtocol *self = Owner(This)) {
    // A null This gets EFI_UNSUPPORTED without a report.
    self->machine_.ModelReport("i2c_master", "StartRequest is not provided on this board");
  }
  return EFI_UNSUPPORTED;
}

} // namespace vb
