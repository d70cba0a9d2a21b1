// PL011 UART model (console at 0x040E0000). Bytes drain from the transmit FIFO
// one character time each (10 bits at UARTCLK / (16 x divisor), UARTCLK 100 MHz)
// while UARTEN and TXE are set; drained bytes form the console, one `console`
// event per line (with its CR LF). A disabled UART never drains.
#pragma once

#include "Board/BoardConfig.h"
#include "Core/Device.h"
#include "Core/Machine.h"

#include <deque>
#include <string>

namespace vb {

constexpr uint64_t kPl011Base = 0x040E0000;
constexpr uint64_t kPl011Size = 0x1000;

class Pl011 : public MmioDevice {
public:
  Pl011(Machine &machine, const UartConfig &power_on);
  std::string Name() const override { return "pl011"; }
  uint32_t Read(uint64_t offset, unsigned width) override;
  void Write(uint64_t offset, unsigned width, uint32_t value) override;

  // Everything that has left the wire so far.
  const std::string &Console() const { return console_; }
  // Drains what the FIFO holds as far as the clock allows and emits complete lines.
  void Sync();
  // At the end of a run: a last line without its line end is emitted as it stands.
  void Flush();

private:
  // ... implementation state
  Machine &machine_;
  std::string console_;
  std::string line_;
};

} // namespace vb
