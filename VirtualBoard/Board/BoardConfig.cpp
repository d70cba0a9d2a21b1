#include "Board/BoardConfig.h"

namespace vb {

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

} // namespace vb
