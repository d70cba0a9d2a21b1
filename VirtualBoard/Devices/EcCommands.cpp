#include "Devices/EcCommands.h"

namespace vb {

const std::vector<EcCommandInfo> &EcCommandTable() {
  static const std::vector<EcCommandInfo> kTable = {
      {0x0020, "", 0, 4},         {0x0021, "", 5, 0},
      {0x0025, "", 4, 0},         {0x0026, "", 2, 2},
      {0x0052, "", 1, 0},         {0x0055, "", 0, 5},
      {0x0092, "set_gpio", 2, 0}, {0x0093, "get_gpio", 1, 1},
      {0x0600, "info", 1, 40},    {0x0601, "", 1, 14},
      {0x3E01, "", 0, 2},         {0x3E02, "", 0, 11},
      {0x3E03, "", 0, 3},         {0x3E06, "", 0, 1},
      {0x3E07, "", 0, 4},         {0x3E09, "", 0, 1},
      {0x3E0A, "", 0, 1},         {0x3E0B, "", 1, 0},
      {0x3E0C, "", 0, 2},         {0x3E0D, "", 10, 0},
      {0x3E0E, "", 1, 1},         {0x3E10, "block_write", 0, 0},
      {0x3E19, "", 1, 0},         {0x3E21, "", 1, 0},
      {0x3FFF, "version", 0, 19},
  };
  return kTable;
}

const EcCommandInfo *FindEcCommand(uint16_t code) {
  for (const auto &info : EcCommandTable()) {
    if (info.code == code) {
      return &info;
    }
  }
  return nullptr;
}

} // namespace vb
