// How the virtual board is set up before power-on: the `board` object of a
// scenario. The defaults describe a healthy board.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vb {

using Status = uint64_t; // an EFI_STATUS value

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

// The UART's registers at power-on.
struct UartConfig {
  uint32_t cr = 0x0300;
  uint32_t lcrH = 0;
  uint32_t ibrd = 0;
  uint32_t fbrd = 0;
  // "configured": as the driver leaves it.
  static UartConfig Configured() { return UartConfig{0x0301, 0x70, 0x36, 0x10}; }
};

// The EC bus controller's registers at power-on: as reset, or as earlier
// firmware left them when it set the bus up (the platform flag then says so).
struct I2cControllerConfig {
  uint32_t cr = 0;
  uint32_t timeOut = 0x1F;
  // "configured": as the driver's set-up leaves it on this board (about 50 kHz).
  static I2cControllerConfig Configured() { return I2cControllerConfig{0xBC0E, 0xFF}; }
};

// Initial state of the embedded controller.
struct EcConfig {
  std::map<uint8_t, uint8_t> gpio;                  // GPIO number -> level (others 0)
  std::optional<std::string> version;               // firmware version text (0x3FFF)
  std::map<uint16_t, std::vector<uint8_t>> answers; // data bytes a read command returns
  uint32_t stretchUs = 20;                          // clock stretch while it prepares an answer
};

struct MutexConfig {
  uint8_t id;
  uint8_t owner;
};

struct BoardConfig {
  std::optional<bool> pcdEcBusInitialized = false; // nullopt: no PCD protocol
  bool clockProtocol = true;
  bool resetProtocol = true;
  bool mmioRecordProtocol = true;
  // Installed only once this many recorded accesses have gone unrecorded.
  std::optional<uint32_t> mmioRecordInstallAfter;
  std::optional<uint32_t> platformConfigEcBusFrequency; // nullopt: no configuration protocol
  std::vector<I2cMasterConfig> i2cMasters{I2cMasterConfig{VendorI2cDevicePath(6)}};
  UartConfig uart;
  I2cControllerConfig ecBusController;
  uint8_t debugPropertyMask = 0x21;
  std::vector<uint64_t> poolFail; // allocation calls (1-based, from power-on) that fail
  Status createEventStatus = 0;
  EcConfig ec;
  std::optional<MutexConfig> ecBusMutex; // nullopt: the image's own build settings
};

} // namespace vb
