// SPDX-License-Identifier: BSD-2-Clause-Patent
// The transfer engine against the controller model of an un-booted board,
// with a memory device on the bus: chunking and TRANS_SIZE, the packet rules,
// and every failure with its lines, status and recovery.
#include "EngineFixture.h"

#include "Devices/I2cController.h"

#include <regex>

namespace vb {
namespace {

// The first written byte. The memory slave stores the bytes after it from this offset, and reads
// start there, as the checks on slave.memory at 0x20 show.
constexpr uint8_t kPointer = 0x20;

// Bytes step by 7 from seed, wrapping at 256; seed 0x31 gives 0x31, 0x38, 0x3F. Because 7 is odd,
// any 256 in a row are distinct, so no two bytes of these lengths are equal.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; i++) {
    bytes[i] = static_cast<uint8_t>(seed + 7 * i);
  }
  return bytes;
}

// --- Writes: the first byte and up to 15 more before the first wait, then up
// to 15 after each completion.

struct WriteCase {
  uint32_t length;
  std::vector<uint32_t> transSize; // every TRANS_SIZE write, the 0 before ADDR included
};

class EngineWrite : public EngineFixture, public testing::WithParamInterface<WriteCase> {};

// The slave's memory must hold everything after the pointer byte. The bus must show one
// transaction with one operation carrying all the bytes, and nothing may be printed.
TEST_P(EngineWrite, SendsEveryByteInChunks) {
  const WriteCase &c = GetParam();
  std::vector<uint8_t> bytes = Pattern(c.length, 0x31);
  bytes[0] = kPointer;
  Packet packet;
  packet.Write(bytes);

  EXPECT_EQ(Run(packet), EFI_SUCCESS);

  EXPECT_EQ(WritesTo(Accesses(), Reg(kTransSize)), c.transSize);
  EXPECT_EQ(std::vector<uint8_t>(slave.memory.begin() + kPointer,
                                 slave.memory.begin() + kPointer + c.length - 1),
            std::vector<uint8_t>(bytes.begin() + 1, bytes.end()));
  auto transactions = EventsSince(board, "i2c", mark);
  ASSERT_EQ(transactions.size(), 1u);
  EXPECT_EQ(transactions[0]["ops"].size(), 1u);
  EXPECT_EQ(transactions[0]["ops"][0]["bytes"], HexBytes(bytes));
  EXPECT_TRUE(Lines().empty());
  ExpectControllerIdle();
}

// Past the leading 0, the values add up to the length: 17 is 15 + 2 and 43 is 15 + 15 + 13.
// Lengths up to 16 take a single value equal to the length.
INSTANTIATE_TEST_SUITE_P(Lengths, EngineWrite,
                         testing::Values(WriteCase{1, {0, 1}}, WriteCase{16, {0, 16}},
                                         WriteCase{17, {0, 15, 2}}, WriteCase{43, {0, 15, 15, 13}}),
                         [](const auto &info) { return std::to_string(info.param.length); });

// --- Reads: 17 programmed at a time, 16 taken at each refill, the rest drained.

struct ReadCase {
  uint32_t length;
  std::vector<uint32_t> transSize; // after the 0 and 1 of the pointer write
};

class EngineRead : public EngineFixture, public testing::WithParamInterface<ReadCase> {};

TEST_P(EngineRead, ReceivesEveryByteAfterRepeatedStart) {
  const ReadCase &c = GetParam();
  std::vector<uint8_t> stored = Pattern(c.length, 0x90);
  std::copy(stored.begin(), stored.end(), slave.memory.begin() + kPointer);
  // Four spare 0xEE bytes past the requested length must stay as they are, which catches any store
  // beyond the read.
  std::vector<uint8_t> buffer(c.length + 4, 0xEE);
  Packet packet;
  packet.Write({kPointer}).Read(buffer.data(), c.length);

  EXPECT_EQ(Run(packet), EFI_SUCCESS);

  std::vector<uint32_t> expected{0, 1};
  expected.insert(expected.end(), c.transSize.begin(), c.transSize.end());
  EXPECT_EQ(WritesTo(Accesses(), Reg(kTransSize)), expected);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + c.length), stored);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + c.length, buffer.end()),
            std::vector<uint8_t>(4, 0xEE));
  EXPECT_TRUE(Lines().empty());
  ExpectControllerIdle();
}

// Each value is the smaller of 17 and the bytes still to read. For 50: 17; after 16 are taken, 34
// are left, so 17; then 18 left gives 17; then 2 left gives 2, and those are drained.
INSTANTIATE_TEST_SUITE_P(Lengths, EngineRead,
                         testing::Values(ReadCase{0, {0}}, ReadCase{16, {16}},
                                         ReadCase{17, {17, 1}}, ReadCase{50, {17, 17, 17, 2}}),
                         [](const auto &info) { return std::to_string(info.param.length); });

// No pointer write, so the read starts at the slave's offset 0. The address 0x450 must reach ADDR
// as 0x50, written exactly once.
TEST_F(EngineFixture, SingleReadAndAddressMask) {
  slave.memory[0] = 0x5A;
  slave.memory[1] = 0xA5;
  uint8_t buffer[2] = {};
  Packet packet;
  packet.Read(buffer, 2);

  // Bits above the 10-bit address field are not part of the address.
  EXPECT_EQ(Run(packet, 0x400 | kSlave), EFI_SUCCESS);

  EXPECT_EQ(WritesTo(Accesses(), Reg(kAddr)), std::vector<uint32_t>{kSlave});
  EXPECT_EQ(buffer[0], 0x5A);
  EXPECT_EQ(buffer[1], 0xA5);
  ExpectControllerIdle();
}

// --- Packets that break the caller's guarantees touch no register.

TEST_F(EngineFixture, UnsoundPacketsAreRefusedBeforeAnyRegister) {
  uint8_t byte = 0;
  std::vector<std::pair<std::string, Packet>> cases;
  cases.push_back({"no operation", Packet{}});
  Packet emptyWrite;
  emptyWrite.Write(&byte, 0);
  cases.push_back({"write of 0 bytes", emptyWrite});
  Packet nullWrite;
  nullWrite.Write(nullptr, 2);
  cases.push_back({"write without buffer", nullWrite});
  Packet nullRead;
  nullRead.Write({kPointer}).Read(nullptr, 3);
  cases.push_back({"read without buffer", nullRead});

  // Run resets the mark, and Settle reads status with the mmio trace off, so any access recorded
  // here came from the request itself.
  for (auto &[name, packet] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Run(packet), EFI_INVALID_PARAMETER);
    EXPECT_TRUE(Accesses().empty());
  }
  // These two calls bypass Run, so the mark is reset by hand. A null packet gives
  // EFI_INVALID_PARAMETER, while a null context gives EFI_DEVICE_ERROR.
  mark = board.trace().Events().size();
  EXPECT_EQ(I2cProcessRequest(&context, kSlave, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(I2cProcessRequest(nullptr, kSlave, Packet{}.Write({1}).get()), EFI_DEVICE_ERROR);
  EXPECT_TRUE(Accesses().empty());
  EXPECT_TRUE(Lines().empty());
}

// A null buffer is accepted when the read length is 0, unlike the 3-byte read without a buffer
// above.
TEST_F(EngineFixture, ReadOfNothingWithoutBufferIsSound) {
  Packet packet;
  packet.Write({kPointer}).Read(nullptr, 0);
  EXPECT_EQ(Run(packet), EFI_SUCCESS);
}

// --- Failures the model can be driven to.

struct FailureCase {
  std::string name;
  std::function<void(EngineFixture &)> arrange;
  // With writeThenRead, a 3-byte write comes before the 8-byte read; otherwise the packet is an
  // 8-byte read alone.
  bool writeThenRead;             // else a single read
  std::vector<std::string> lines; // regular expressions, in order
  EFI_STATUS status;
  // Detected by any write to IDR during the request.
  bool cleared; // I2cControllerClear ran
  // The operations summed over every bus transaction. 0 means nothing reached the bus, and 1 in a
  // write-then-read case means the read never started.
  size_t operationsOnBus;
};

class EngineFailure : public EngineFixture, public testing::WithParamInterface<FailureCase> {};

TEST_P(EngineFailure, ReportsRecoversAndLeavesControllerIdle) {
  const FailureCase &c = GetParam();
  c.arrange(*this);
  uint8_t buffer[8] = {};
  Packet packet;
  if (c.writeThenRead) {
    packet.Write({kPointer, 1, 2}).Read(buffer, sizeof(buffer));
  } else {
    packet.Read(buffer, sizeof(buffer));
  }

  EXPECT_EQ(Run(packet), c.status);

  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), c.lines.size()) << testing::PrintToString(lines);
  for (size_t i = 0; i < lines.size(); i++) {
    // regex_match must match the whole line, with "\r\n" appended to each pattern.
    EXPECT_TRUE(std::regex_match(lines[i], std::regex(c.lines[i] + "\r\n"))) << lines[i];
  }
  EXPECT_EQ(!WritesTo(Accesses(), Reg(kIdr)).empty(), c.cleared);
  auto transactions = EventsSince(board, "i2c", mark);
  size_t operations = 0;
  for (const auto &transaction : transactions) {
    operations += transaction["ops"].size();
  }
  EXPECT_EQ(operations, c.operationsOnBus);
  ExpectControllerIdle();
}

// Matches "(ISR=0x" followed by eight uppercase hex digits and ")", so the status value itself is
// not pinned.
const std::string kIsr = R"(\(ISR=0x[0-9A-F]{8}\))";

INSTANTIATE_TEST_SUITE_P(
    Rows, EngineFailure,
    testing::Values(FailureCase{"BusNotIdle",
                                [](EngineFixture &f) {
                                  // The bus stays busy, so the driver gives up before any
                                  // transfer: one line, no clear and no operation on the bus.
                                  f.board.InjectI2cFault({I2cFault::Kind::BusBusy, 2000000});
                                },
                                true,
                                {R"(I2C\[6\] I2C Bus is NOT idle)"},
                                EFI_TIMEOUT,
                                false,
                                0},
                    FailureCase{"ReadTimeOut",
                                [](EngineFixture &f) { f.slave.stretch = 2 * kMillisecond; },
                                false,
                                {R"(I2C\[6\] hardware time-out )" + kIsr + " during read!",
                                 R"(I2C\[6\] Failed to process I2C message, status Time out)"},
                                EFI_TIMEOUT,
                                false,
                                1},
                    FailureCase{"ReadNack",
                                [](EngineFixture &f) { f.slave.nackAddress = true; },
                                false,
                                {R"(I2C\[6\] hardware no response )" + kIsr + " during read!",
                                 R"(I2C\[6\] Failed to process I2C message, status No Response)"},
                                EFI_NO_RESPONSE,
                                false,
                                1},
                    FailureCase{"ReadArbitrationLost",
                                [](EngineFixture &f) {
                                  // Lost arbitration is the one failure here that runs the clear
                                  // and prints a single line, returning EFI_DEVICE_ERROR.
                                  f.board.InjectI2cFault({I2cFault::Kind::ArbitrationLost});
                                },
                                false,
                                {R"(I2C\[6\] unexpected interrupt )" + kIsr + " during read!"},
                                EFI_DEVICE_ERROR,
                                true,
                                1},
                    FailureCase{"WriteTimeOut",
                                [](EngineFixture &f) { f.slave.stretch = 2 * kMillisecond; },
                                true,
                                {R"(I2C\[6\] hardware time-out )" + kIsr + " during write!",
                                 R"(I2C\[6\] Failed to process I2C message, status Time out)"},
                                EFI_TIMEOUT,
                                false,
                                1},
                    FailureCase{"WriteNackEndsBeforeRead",
                                [](EngineFixture &f) { f.slave.nackAddress = true; },
                                true,
                                {R"(I2C\[6\] hardware no response )" + kIsr + " during write!",
                                 R"(I2C\[6\] Failed to process I2C message, status No Response)"},
                                EFI_NO_RESPONSE,
                                false,
                                1},
                    FailureCase{"WriteDataNack",
                                [](EngineFixture &f) { f.slave.nackDataByte = 1; },
                                true,
                                {R"(I2C\[6\] hardware no response )" + kIsr + " during write!",
                                 R"(I2C\[6\] Failed to process I2C message, status No Response)"},
                                EFI_NO_RESPONSE,
                                false,
                                1},
                    FailureCase{"WriteArbitrationLost",
                                [](EngineFixture &f) {
                                  f.board.InjectI2cFault({I2cFault::Kind::ArbitrationLost});
                                },
                                true,
                                {R"(I2C\[6\] unexpected interrupt )" + kIsr + " during write!"},
                                EFI_DEVICE_ERROR,
                                true,
                                1}),
    [](const auto &info) { return info.param.name; });

// A slave that stretches past the time-out, then answers while the driver
// prints its failure: the response waits under HOLD, the held bus times out
// and the controller reads on by itself (the erratum), again and again until
// the clean-up. The request returns only once that invalid read is over and
// flushed, with nothing of it in the caller's buffer.
TEST_F(EngineFixture, TheInvalidReadAfterAHeldReceiveTimesOutEndsBeforeTheReturn) {
  // A non-zero byte at offset 0 makes any byte stored from the invalid read show in buffer[0],
  // which starts at 0.
  slave.stretch = 2 * kMillisecond;
  slave.memory[0] = 0x5A;
  uint8_t buffer[1] = {};
  Packet packet;
  packet.Read(buffer, sizeof(buffer));

  EXPECT_EQ(Run(packet), EFI_TIMEOUT);

  bool invalidRead = false;
  // The model reports the controller's own read as a "model" event whose "what" contains "invalid
  // read".
  for (const Event &event : EventsSince(board, "model", mark)) {
    invalidRead =
        invalidRead || event["what"].get<std::string>().find("invalid read") != std::string::npos;
  }
  EXPECT_TRUE(invalidRead);
  EXPECT_EQ(buffer[0], 0) << "nothing stored after the time-out";
  ExpectControllerIdle();
}

// A read placed before a write. The driver still polls status while waiting for idle, then refuses
// without writing ADDR or IDR, and nothing reaches the bus.
TEST_F(EngineFixture, ReadBeforeTheLastOperationIsRejectedAfterIdleWait) {
  uint8_t buffer[2] = {};
  Packet packet;
  packet.Read(buffer, 2).Write({kPointer});

  EXPECT_EQ(Run(packet), EFI_INVALID_PARAMETER);

  EXPECT_EQ(Lines(),
            std::vector<std::string>{"I2C[6] Can't do repeated start after a receive message\r\n"});
  auto accesses = Accesses();
  EXPECT_GT(ReadsOf(accesses, Reg(kSr)), 0u);
  EXPECT_TRUE(WritesTo(accesses, Reg(kAddr)).empty());
  EXPECT_TRUE(WritesTo(accesses, Reg(kIdr)).empty());
  EXPECT_TRUE(EventsSince(board, "i2c", mark).empty());
  ExpectControllerIdle();
}

// With the bus busy for the whole wait, the idle wait reads status exactly 49,999 times before
// EFI_TIMEOUT, which pins its poll count.
TEST_F(EngineFixture, BusActiveThroughTheIdleWaitReadsStatus49999Times) {
  board.InjectI2cFault({I2cFault::Kind::BusBusy, 2000000});
  Packet packet;
  packet.Write({kPointer});
  EXPECT_EQ(Run(packet), EFI_TIMEOUT);
  EXPECT_EQ(ReadsOf(Accesses(), Reg(kSr)), 49999u);
}

} // namespace
} // namespace vb
