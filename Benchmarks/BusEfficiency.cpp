// SPDX-License-Identifier: BSD-2-Clause-Patent
// Bus efficiency: how close EcCommand comes to what the wire allows.
//
// For each command the latency is the virtual time across the EcCommand call.
// Its floor is what no driver can avoid: every bit of its transactions at the
// SCL rate the dividers give (nine periods per byte, one per start, repeated
// start and stop), the 1 ms wait after each exchange, and the EC's clock
// stretch before each response. The register trace splits the difference
// into software before each start, the bus held waiting for software inside a
// transaction, the stop that overlaps the wait (the driver starts waiting
// once the controller has taken the stop; the floor counts both), and what
// follows the last wait.
#include "BenchReport.h"

#include "Board/Board.h"
#include "Core/Clock.h"
#include "Devices/I2cController.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace vb {
namespace {

constexpr uint64_t kEcBusBase = kI2cBase + 6 * kI2cStride;
constexpr Nanos kExchangeWait = kMillisecond;
constexpr Status kSuccess = 0;
constexpr double kAimRatio = 1.03;

// Where the columns of the breakdown come from.
constexpr const char *kNotes[] = {
    "before starts: the bus-idle check sleeps one 10 us poll step before it first reads SR.",
    "bus held for sw: the write path looks for completion every 10 us, and meanwhile the",
    "  drained transmit FIFO holds SCL low: once per 9-byte request, and after every",
    "  15-byte refill of a 43-byte block-write request; a read refill costs a few accesses.",
    "stop in wait: the stop goes out during the 1 ms wait, which the floor counts as well.",
    "after last wait: the board serves the host image's delays exactly (docs/VirtualTime.md).",
};

struct Exchange {
  Nanos start = 0;      // the ADDR write that sent the start condition
  Nanos stopEnd = 0;    // the stop condition has left the wire
  Nanos lastAccess = 0; // the driver's last register access: its wait begins
  uint64_t periods = 0;
};

struct Figures {
  std::string name;
  Status status = kSuccess;
  Nanos latency = 0;
  Nanos period = 0;
  Nanos wire = 0;
  Nanos waits = 0;
  Nanos stretch = 0;
  uint64_t bytes = 0;
  size_t exchanges = 0;
  size_t registerAccesses = 0;
  // Where latency - floor goes.
  int64_t beforeStarts = 0;
  int64_t busWaiting = 0;
  int64_t stopInWait = 0;
  int64_t afterLastWait = 0;

  Nanos Floor() const { return wire + waits + stretch; }
  double Ratio() const { return static_cast<double>(latency) / static_cast<double>(Floor()); }
};

uint64_t AddressOf(const Event &event) {
  return std::stoull(event["addr"].get<std::string>(), nullptr, 16);
}

uint32_t ValueOf(const Event &event) {
  return static_cast<uint32_t>(std::stoul(event["value"].get<std::string>(), nullptr, 16));
}

// SCL periods of one transaction: a start or repeated start and the address
// byte per operation, nine periods per data byte, and the stop.
uint64_t PeriodsOf(const Event &transaction, uint64_t &bytes) {
  uint64_t periods = transaction["stop"].get<bool>() ? 1 : 0;
  for (const auto &op : transaction["ops"]) {
    uint64_t count = op["bytes"].get<std::string>().size() / 2;
    bytes += 1 + count;
    periods += 1 + 9 * (1 + count);
  }
  return periods;
}

Figures Measure(const std::string &name, const std::function<CommandResult(Board &)> &command) {
  BoardConfig config;
  BoardOptions options;
  options.mmioTrace = true;
  Board board(config, options);
  board.Boot();
  board.AfterStep();

  Figures figures;
  figures.name = name;
  figures.period = board.i2c(6).SclPeriod();
  const size_t first = board.trace().Events().size();
  const Nanos before = board.machine().clock().Now();
  figures.status = command(board).status;
  const Nanos after = board.machine().clock().Now();
  figures.latency = after - before;
  board.AfterStep(); // the last stop's transaction reaches the trace

  std::vector<Exchange> exchanges;
  std::vector<uint64_t> periods;
  uint32_t cr = 0;
  bool inTransaction = false;
  bool reading = false;
  Nanos previousAccess = before;
  const auto &events = board.trace().Events();
  for (size_t index = first; index < events.size(); index++) {
    const Event &event = events[index];
    const std::string kind = event["ev"].get<std::string>();
    if (kind == "i2c" && event["controller"] == 6) {
      periods.push_back(PeriodsOf(event, figures.bytes));
      continue;
    }
    if (kind != "mmio" || AddressOf(event) < kEcBusBase ||
        AddressOf(event) >= kEcBusBase + kI2cStride) {
      continue;
    }
    const Nanos t = event["t"].get<Nanos>();
    if (t <= after) {
      figures.registerAccesses++;
      // A long silence on the registers is the wait that follows an exchange.
      if (!exchanges.empty() && t - previousAccess >= kExchangeWait / 2) {
        exchanges.back().lastAccess = previousAccess;
      }
      previousAccess = t;
    }
    if (event["op"] != "w") {
      continue;
    }
    const uint64_t offset = AddressOf(event) - kEcBusBase;
    const uint32_t value = ValueOf(event);
    if (offset == i2creg::kAddr) {
      if (!inTransaction) {
        exchanges.push_back(Exchange{t, 0, 0, 0});
        inTransaction = true;
      }
      reading = (cr & i2creg::kCrRw) != 0;
    } else if (offset == i2creg::kCr) {
      cr = value;
      if (inTransaction && reading && (value & i2creg::kCrHold) == 0) {
        exchanges.back().stopEnd = t + figures.period; // HOLD released: the stop goes out
        inTransaction = false;
      }
    }
  }
  if (exchanges.size() != periods.size() || exchanges.empty()) {
    std::cerr << name << ": " << exchanges.size() << " exchanges in the registers, "
              << periods.size() << " transactions on the bus\n";
    figures.status = ~Status{0};
    return figures;
  }

  const Nanos stretch = config.ec.stretchUs * kMicrosecond;
  figures.exchanges = exchanges.size();
  figures.waits = figures.exchanges * kExchangeWait;
  figures.stretch = figures.exchanges * stretch;
  if (after - previousAccess >= kExchangeWait / 2) {
    exchanges.back().lastAccess = previousAccess;
  }
  auto span = [](Nanos from, Nanos to) {
    return static_cast<int64_t>(to) - static_cast<int64_t>(from);
  };
  const auto wait = static_cast<int64_t>(kExchangeWait);
  Nanos waitStart = before;
  for (size_t k = 0; k < exchanges.size(); k++) {
    Exchange &exchange = exchanges[k];
    exchange.periods = periods[k];
    const Nanos wire = exchange.periods * figures.period;
    figures.wire += wire;
    figures.beforeStarts += span(waitStart, exchange.start) - (k == 0 ? 0 : wait);
    figures.busWaiting += span(exchange.start, exchange.stopEnd) - span(0, wire + stretch);
    figures.stopInWait += span(exchange.stopEnd, exchange.lastAccess);
    waitStart = exchange.lastAccess;
  }
  figures.afterLastWait = span(waitStart, after) - wait;
  return figures;
}

double Micro(int64_t nanos) {
  return static_cast<double>(nanos) / 1000.0;
}

} // namespace
} // namespace vb

int main(int argc, char **argv) {
  using namespace vb;
  std::vector<Figures> all;
  all.push_back(Measure("0x3E01", [](Board &board) {
    return board.EcCommand(0x3E01, std::nullopt, std::vector<uint8_t>(2));
  }));
  all.push_back(Measure("0x0600", [](Board &board) {
    return board.EcCommand(0x0600, std::nullopt, std::vector<uint8_t>(40));
  }));
  all.push_back(Measure("0x3E10 290 bytes", [](Board &board) {
    std::vector<uint8_t> data(290);
    for (size_t i = 0; i < data.size(); i++) {
      data[i] = static_cast<uint8_t>(i);
    }
    return board.BlockWrite(0x00010000, data);
  }));

  BenchReport report("bus-efficiency");
  report.Line("Bus efficiency (virtual time; floor = wire time + 1 ms per exchange + EC clock "
              "stretch)");
  report.Line(Format("  SCL %.0f Hz (period %llu ns)", 1e9 / static_cast<double>(all[0].period),
                     static_cast<unsigned long long>(all[0].period)));
  report.Line(Format("  %-18s %5s %6s %12s %12s %8s", "command", "exch", "bytes", "latency us",
                     "floor us", "ratio"));
  bool ok = true;
  auto &list = report.Figures()["commands"];
  for (const Figures &f : all) {
    ok = ok && f.status == kSuccess;
    report.Line(Format("  %-18s %5zu %6llu %12.1f %12.1f %8.4f", f.name.c_str(), f.exchanges,
                       static_cast<unsigned long long>(f.bytes), Micro(f.latency), Micro(f.Floor()),
                       f.Ratio()));
    list.push_back({{"command", f.name},
                    {"status_ok", f.status == kSuccess},
                    {"exchanges", f.exchanges},
                    {"bus_bytes", f.bytes},
                    {"register_accesses", f.registerAccesses},
                    {"latency_ns", f.latency},
                    {"floor_ns", f.Floor()},
                    {"wire_ns", f.wire},
                    {"waits_ns", f.waits},
                    {"stretch_ns", f.stretch},
                    {"ratio", f.Ratio()},
                    {"overhead",
                     {{"before_starts_ns", f.beforeStarts},
                      {"bus_waiting_on_software_ns", f.busWaiting},
                      {"stop_overlapping_wait_ns", f.stopInWait},
                      {"after_last_wait_ns", f.afterLastWait}}}});
  }
  report.Figures()["scl_period_ns"] = all[0].period;
  report.Line("  latency - floor, in us:");
  report.Line(Format("  %-18s %10s %10s %10s %10s %10s", "command", "before", "bus held", "stop in",
                     "after", "register"));
  report.Line(Format("  %-18s %10s %10s %10s %10s %10s", "", "starts", "for sw", "wait",
                     "last wait", "accesses"));
  for (const Figures &f : all) {
    report.Line(Format("  %-18s %10.1f %10.1f %10.1f %10.1f %10zu", f.name.c_str(),
                       Micro(f.beforeStarts), Micro(f.busWaiting), Micro(f.stopInWait),
                       Micro(f.afterLastWait), f.registerAccesses));
  }
  double worst = 0;
  for (const Figures &f : all) {
    worst = std::max(worst, f.Ratio());
  }
  report.Figures()["aim_ratio"] = kAimRatio;
  report.Figures()["aim_met"] = worst <= kAimRatio;
  report.Line(Format("  aim: ratio <= %.2f on every command: %s (worst %.4f)", kAimRatio,
                     worst <= kAimRatio ? "met" : "not met", worst));
  for (const char *note : kNotes) {
    report.Line(std::string("  ") + note);
  }
  if (!ok) {
    report.Line("  a command did not succeed: figures above are not meaningful");
  }
  return report.Write(OutputDirectory(argc, argv)) && ok ? 0 : 1;
}
