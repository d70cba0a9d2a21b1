// SPDX-License-Identifier: BSD-2-Clause-Patent
// A block of plain registers that records every access in order. A register
// may be given a script of values that its next reads return, after which it
// reads as the last value written (or preset). Byte writes to offset 0 (a
// UART's data register) are collected as the text sent.
#pragma once

#include "Core/Device.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace vb {

struct Access {
  char op; // 'r' or 'w'
  unsigned width;
  uint64_t offset;
  uint32_t value;
  bool operator==(const Access &) const = default;
};

class RegisterFile : public MmioDevice {
public:
  std::string Name() const override { return "registers"; }

  uint32_t Read(uint64_t offset, unsigned width) override {
    uint32_t value = values[offset];
    auto &script = scripted[offset];
    if (!script.empty()) {
      value = script.front();
      script.pop_front();
    }
    accesses.push_back({'r', width, offset, value});
    return value;
  }

  void Write(uint64_t offset, unsigned width, uint32_t value) override {
    accesses.push_back({'w', width, offset, value});
    if (offset == 0 && width == 8) {
      sent.push_back(static_cast<char>(value));
    } else {
      values[offset] = value;
    }
  }

  std::vector<Access> Writes() const {
    std::vector<Access> writes;
    for (const Access &access : accesses) {
      if (access.op == 'w') {
        writes.push_back(access);
      }
    }
    return writes;
  }

  std::map<uint64_t, uint32_t> values;
  std::map<uint64_t, std::deque<uint32_t>> scripted;
  std::vector<Access> accesses;
  std::string sent;
};

} // namespace vb
