// SPDX-License-Identifier: BSD-2-Clause-Patent
// The bus waveform: a logic analyser's I2C decoder must read back exactly the
// transactions of the `i2c` events, and the file keeps the VCD rules.
#include "Devices/Vcd.h"
#include "I2cRig.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>

namespace vb {
namespace {

// A transaction as read back: address, then per operation dir, bytes and ack
// in the form of the `i2c` event.
struct Transaction {
  std::string addr;
  Event ops = Event::array();
  bool stop = false;
  bool operator==(const Transaction &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Transaction &t) {
  return out << t.addr << ' ' << t.ops.dump() << (t.stop ? " stop" : "");
}

// Runs a few transactions of every kind at the given dividers, with the
// waveform written to `path`.
std::vector<Transaction> Drive(uint32_t divA, uint32_t divB, const std::string &path) {
  I2cRig rig;
  MemorySlave refusing;
  refusing.nackDataByte = 1;
  rig.bus.Attach(0x2A, &refusing);
  for (int i = 0; i < 256; i++) {
    rig.memory.memory[i] = static_cast<uint8_t>(i * 7 + 1);
  }
  rig.memory.stretch = 3 * rig.controller.SclPeriod();
  {
    VcdWriter vcd(path);
    rig.bus.SetWaveform(&vcd);
    auto settle = [&] {
      rig.controller.Settle();
      rig.At(rig.Now() + 5 * kMicrosecond);
    };
    // A plain write; the time-out at its longest, so that the settling below
    // stays within it while the bus is held.
    rig.Set(kTimeOut, 0xFF);
    rig.Master(divA, divB);
    rig.Queue({0x40, 0xFF, 0x00, 0x81});
    rig.Set(kAddr, I2cRig::kMemoryAddress);
    settle();
    // Write, repeated start, read of 5 under HOLD, then the stop.
    rig.Master(divA, divB, kCrHold);
    rig.Queue({0x40});
    rig.Set(kAddr, I2cRig::kMemoryAddress);
    settle();
    rig.Set(kTransSize, 5);
    rig.Set(kCr, rig.Get(kCr) | kCrRw);
    rig.Set(kAddr, I2cRig::kMemoryAddress);
    settle();
    rig.Drain(5);
    rig.Set(kCr, rig.Get(kCr) & ~kCrHold);
    settle();
    // Nobody at the address, then a refused data byte.
    rig.Master(divA, divB);
    rig.Set(kAddr, 0x11);
    settle();
    rig.Queue({0x01, 0x02, 0x03});
    rig.Set(kAddr, 0x2A);
    settle();
    rig.bus.SetWaveform(nullptr);
  }
  std::vector<Transaction> transactions;
  for (const Event &event : rig.Events("i2c")) {
    transactions.push_back({event["addr"], event["ops"], event["stop"]});
  }
  return transactions;
}

std::string Output(const std::string &command) {
  std::string output;
  std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
  char buffer[4096];
  size_t got;
  while (pipe && (got = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) {
    output.append(buffer, got);
  }
  return output;
}

// Builds transactions from the decoder's annotations.
std::vector<Transaction> Decode(const std::string &annotations) {
  std::vector<Transaction> transactions;
  std::istringstream lines(annotations);
  std::string line;
  bool lastWasRead = false;
  while (std::getline(lines, line)) {
    std::string text = line.substr(line.find(": ") + 2);
    auto value = [&] { return text.substr(text.rfind(' ') + 1); };
    if (text == "Start") {
      transactions.emplace_back();
    } else if (text.starts_with("Address ") && !transactions.empty()) {
      Transaction &t = transactions.back();
      bool read = text.starts_with("Address read");
      if (t.addr.empty()) {
        t.addr = "0x" + value();
      }
      t.ops.push_back({{"dir", read ? "r" : "w"}, {"bytes", ""}, {"ack", true}});
      lastWasRead = false; // the next ACK/NACK is the address's
    } else if (text.starts_with("Data ") && !transactions.empty()) {
      Event &op = transactions.back().ops.back();
      op["bytes"] = op["bytes"].get<std::string>() + value();
      lastWasRead = text.starts_with("Data read");
    } else if (text == "NACK" && !transactions.empty() && !lastWasRead) {
      transactions.back().ops.back()["ack"] = false;
    } else if (text == "Stop" && !transactions.empty()) {
      transactions.back().stop = true;
    }
  }
  return transactions;
}

TEST(I2cWaveform, DecoderReadsBackTheTransactions) {
  if (std::system("command -v sigrok-cli >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "sigrok-cli is not installed";
  }
  struct Case {
    uint32_t divA, divB;
  };
  for (Case c : {Case{0, 0}, Case{2, 60}}) {
    SCOPED_TRACE(::testing::Message() << "DIV_A " << c.divA << " DIV_B " << c.divB);
    std::string path = ::testing::TempDir() + "i2c_waveform.vcd";
    std::vector<Transaction> driven = Drive(c.divA, c.divB, path);
    ASSERT_EQ(driven.size(), 4u);
    std::string annotations =
        Output("sigrok-cli -I vcd -i " + path +
               " -P i2c:scl=scl:sda=sda -A i2c=start:repeat-start:stop:ack:nack:"
               "address-read:address-write:data-read:data-write 2>&1");
    EXPECT_EQ(Decode(annotations), driven) << annotations;
    std::remove(path.c_str());
  }
}

// Losing arbitration shows on the wire: the winner pulls SDA low where ours
// sent its first 1 and finishes its own address byte and stop; the event of
// ours says it lost, with no stop of its own.
TEST(I2cWaveform, ArbitrationLostShowsTheWinner) {
  if (std::system("command -v sigrok-cli >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "sigrok-cli is not installed";
  }
  const std::string path = ::testing::TempDir() + "i2c_arbitration.vcd";
  I2cRig rig;
  {
    VcdWriter vcd(path);
    rig.bus.SetWaveform(&vcd);
    rig.Master(0, 0);
    rig.controller.InjectFault({I2cFault::Kind::ArbitrationLost});
    rig.Queue({0x00});
    rig.Set(kAddr, I2cRig::kMemoryAddress); // 0x50: A0 on the wire, the winner 20
    rig.controller.Settle();
    rig.At(rig.Now() + 5 * kMicrosecond);
    rig.bus.SetWaveform(nullptr);
  }
  const std::string annotations =
      Output("sigrok-cli -I vcd -i " + path +
             " -P i2c:scl=scl:sda=sda -A i2c=start:repeat-start:stop:ack:nack:"
             "address-read:address-write:data-read:data-write 2>&1");
  std::remove(path.c_str());
  Transaction winner{"0x10", Event::array({{{"dir", "w"}, {"bytes", ""}, {"ack", false}}}), true};
  EXPECT_EQ(Decode(annotations), std::vector<Transaction>{winner}) << annotations;
  const auto events = rig.Events("i2c");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["addr"], "0x50");
  EXPECT_EQ(events[0]["arbitration_lost"], true);
  EXPECT_EQ(events[0]["stop"], false);
}

TEST(I2cWaveform, FileKeepsTheVcdRules) {
  std::string path = ::testing::TempDir() + "i2c_rules.vcd";
  Drive(0, 0, path);
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());

  EXPECT_NE(text.find("$timescale 1ns $end"), std::string::npos);
  EXPECT_NE(text.find("$dumpvars\n1!\n1\"\n$end"), std::string::npos) << "both start high";
  std::istringstream lines(text.substr(text.find("$end", text.find("$dumpvars")) + 5));
  std::string line;
  long long time = -1;
  long long lastChange = -1;
  bool sclHigh = true;
  bool sclHere = false; // an SCL edge in this timestamp
  bool sdaHere = false;
  int sdaWhileHigh = 0; // starts and stops
  while (std::getline(lines, line)) {
    if (line.starts_with("#")) {
      long long next = std::stoll(line.substr(1));
      ASSERT_GT(next, time) << "time goes forward";
      time = next;
      sclHere = sdaHere = false;
      continue;
    }
    lastChange = time;
    if (line[1] == '!') {
      sclHigh = line[0] == '1';
      sclHere = true;
    } else {
      sdaHere = true;
      sdaWhileHigh += sclHigh ? 1 : 0;
    }
    ASSERT_FALSE(sclHere && sdaHere) << "SDA and an SCL edge at #" << time;
  }
  EXPECT_GT(time, lastChange) << "a final timestamp after the last change";
  // SDA moves with SCL high only for the conditions: 4 starts, 1 repeated start, 4 stops.
  EXPECT_EQ(sdaWhileHigh, 9);
}

} // namespace
} // namespace vb
