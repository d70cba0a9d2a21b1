// The embedded controller: I2C slave 0x76 on controller 6. It checks request
// frames as a real EC would (prefix, version, checksum, length), answers with
// response frames after a repeated start, keeps state (GPIO levels, four 64 KiB
// block-write regions, the last payload of every input-only command, sample
// answers for the read commands) and can be scripted to answer wrongly.
// Every request is an `ec_request` event.
#pragma once

#include "Board/BoardConfig.h"
#include "Core/Machine.h"
#include "Devices/EcAnswer.h"
#include "Devices/I2cSlave.h"

#include <deque>
#include <nlohmann/json.hpp>

namespace vb {

constexpr uint8_t kEcAddress = 0x76;

class EmbeddedController : public I2cSlave {
public:
  EmbeddedController(Machine &machine, const EcConfig &config);
  std::string Name() const override { return "ec"; }
  bool Start(bool read) override;
  bool Write(uint8_t byte) override;
  uint8_t Read() override;
  void Stop() override;
  Nanos StretchBefore(bool read) override;

  // The next exchanges get these answers, then it answers normally again.
  void Script(const std::vector<EcAnswer> &answers);

  // The state shown in the `end` event: GPIOs, region contents written, last values set.
  nlohmann::ordered_json State() const;

  uint8_t Gpio(uint8_t number) const;
  // Bytes written to region code `region` at `offset`.
  std::vector<uint8_t> Region(uint8_t region, uint32_t offset, size_t length) const;
};

} // namespace vb
