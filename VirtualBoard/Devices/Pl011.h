// SPDX-License-Identifier: BSD-2-Clause-Patent
// PL011 UART model (console at 0x040E0000). Bytes drain from the transmit FIFO
// one character time each (10 bits at UARTCLK / (16 x divisor), UARTCLK 100 MHz)
// while UARTEN and TXE are set; drained bytes form the console, one `console`
// event per line (with its CR LF). A disabled UART never drains.
//
// Choices where the documented behaviour is silent, as the silicon behaves:
// a character already being shifted out when the UART is disabled completes;
// an enabled UART with a zero integer divisor sends nothing (and says so).
// Misuse is a `model` event: a DR write into a full FIFO (the byte is lost), a
// DR read with nothing received, the divisor or line control written while the
// UART is enabled, a write to FR, an access of a width the register does not
// take, of a register of the IP that the model does not model (the IrDA,
// interrupt, DMA and identification registers: "not modelled", reading 0), or
// of an offset with no register.
#pragma once

#include "Core/Device.h"
#include "Core/Machine.h"

#include <deque>
#include <string>

namespace vb {

constexpr uint64_t kPl011Base = 0x040E0000;
constexpr uint64_t kPl011Size = 0x1000;
constexpr uint64_t kPl011ClockHz = 100000000;

// The UART's registers at power-on.
struct UartConfig {
  uint32_t cr = 0x0300;
  uint32_t lcrH = 0;
  uint32_t ibrd = 0;
  uint32_t fbrd = 0;
  // "configured": as the driver leaves it.
  static UartConfig Configured() { return UartConfig{0x0301, 0x70, 0x36, 0x10}; }
};

class Pl011 : public MmioDevice {
public:
  Pl011(Machine &machine, const UartConfig &power_on);
  std::string Name() const override { return "pl011"; }
  uint32_t Read(uint64_t offset, unsigned width) override;
  void Write(uint64_t offset, unsigned width, uint32_t value) override;
  // Reads of every register but DR, 32 bits wide.
  bool ReadChangesNothing(uint64_t offset, unsigned width) const override;

  // Everything that has left the wire so far.
  const std::string &Console() const { return console_; }
  // Drains what the FIFO holds as far as the clock allows and emits complete
  // lines; asks for a wake-up when the character on the wire ends, so that
  // each line is in the trace at the time it left.
  void Sync() override;
  // Lets the wire finish what the FIFO holds (the clock moves on to the end of
  // the last character): the processor has stopped, the UART has not.
  void Settle();
  // At the end of a run: settles, then a last line without its line end is
  // emitted as it stands.
  void EndRun();

  // Register values, for checks.
  uint32_t Cr() const { return cr_; }
  uint32_t LcrH() const { return lcrH_; }
  uint32_t Ibrd() const { return ibrd_; }
  uint32_t Fbrd() const { return fbrd_; }

private:
  bool Sending() const; // UARTEN and TXE, with a usable divisor
  unsigned Depth() const;
  Nanos CharacterTime() const;
  // Moves the transmitter on to `now`.
  void Advance(Nanos now);
  void LeaveWire(uint8_t byte);

  Machine &machine_;
  uint32_t cr_;
  uint32_t lcrH_;
  uint32_t ibrd_;
  uint32_t fbrd_;
  std::deque<uint8_t> fifo_;
  bool shifting_ = false;
  uint8_t shiftByte_ = 0;
  Nanos shiftEnd_ = 0;
  Nanos idleSince_ = 0; // when the transmitter could last have started a byte
  bool zeroDivisorReported_ = false;
  std::string console_;
  std::string line_;
};

} // namespace vb
