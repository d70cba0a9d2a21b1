// SPDX-License-Identifier: BSD-2-Clause-Patent
// An un-booted board with the linked I2C library bound to it, controller 6
// set up for 400 kHz, and a memory device on its bus.
#pragma once

#include "TraceQueries.h"

#include "Board/Board.h"
#include "Core/Hex.h"
#include "Devices/I2cBus.h"
#include "Devices/I2cController.h"
#include "Devices/MemorySlave.h"

#include "../../Library/I2cLib/I2cLibInternal.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace vb {

constexpr uint8_t kSlave = 0x50;
constexpr uint64_t kEngineBase = kI2cBase + 6 * kI2cStride;
constexpr uint64_t kCr = 0x00, kSr = 0x04, kAddr = 0x08, kIsrReg = 0x10, kTransSize = 0x14,
                   kIdr = 0x28;

// A request packet with room for a few operations, laid out as the PI packet.
struct Packet {
  UINTN OperationCount = 0;
  EFI_I2C_OPERATION Operation[4] = {};
  std::vector<std::vector<uint8_t>> storage;

  Packet &Write(const uint8_t *buffer, uint32_t length) {
    Operation[OperationCount++] = {0, length, const_cast<uint8_t *>(buffer)};
    return *this;
  }
  Packet &Write(std::initializer_list<uint8_t> bytes) { return Write(std::vector<uint8_t>(bytes)); }
  Packet &Write(const std::vector<uint8_t> &bytes) {
    storage.reserve(4);
    storage.push_back(bytes);
    return Write(storage.back().data(), static_cast<uint32_t>(bytes.size()));
  }
  Packet &Read(uint8_t *buffer, uint32_t length) {
    Operation[OperationCount++] = {I2C_FLAG_READ, length, buffer};
    return *this;
  }
  EFI_I2C_REQUEST_PACKET *get() { return reinterpret_cast<EFI_I2C_REQUEST_PACKET *>(this); }
};
static_assert(offsetof(Packet, Operation) == offsetof(EFI_I2C_REQUEST_PACKET, Operation));

inline BoardConfig EngineBoardConfig() {
  BoardConfig config;
  config.uart = UartConfig::Configured();
  // The linked recording library would cache this board's protocol for the
  // life of the program; without it, each recorded write only looks it up.
  config.mmioRecordProtocol = false;
  return config;
}

class EngineFixture : public testing::Test {
public:
  EngineFixture() : board(EngineBoardConfig(), BoardOptions{"", true, ""}) {}

  void SetUp() override {
    BindLinkedDriver(board);
    board.i2cBus(6).Attach(kSlave, &slave);
    context.Index = 6;
    context.MmioBase = I2cGetMmioBase(6);
    context.BusFrequency = 400000;
    context.MutexId = I2C_NO_MUTEX;
    ASSERT_EQ(I2cControllerInit(&context), EFI_SUCCESS);
    mark = board.trace().Events().size();
  }

  EFI_STATUS Run(Packet &packet, uint32_t address = kSlave) {
    mark = board.trace().Events().size();
    const EFI_STATUS status = I2cProcessRequest(&context, address, packet.get());
    holdAtReturn = board.i2c(6).HoldSet();
    fifosEmptyAtReturn = board.i2c(6).FifosEmpty();
    Settle();
    return status;
  }

  // Lets the bus finish what the controller started (the stop after the hold
  // release, the rest of a slave's clock stretch), unseen by the mmio trace.
  void Settle() {
    board.trace().EnableMmio(false);
    board.machine().AdvanceTo(board.machine().clock().Now() + 10 * kMillisecond);
    board.machine().Read(Reg(kSr), 32);
    board.trace().EnableMmio(true);
  }

  static uint64_t Reg(uint64_t offset) { return kEngineBase + offset; }
  std::vector<MmioAccess> Accesses() { return MmioAccesses(board, mark); }
  std::vector<std::string> Lines() { return ConsoleLines(board, mark); }

  // HOLD clear and the FIFOs flushed when the request returned, and no
  // transfer left running on the bus afterwards, nor bytes it brought in
  // (those of the controller's invalid read, say) left behind.
  void ExpectControllerIdle() {
    EXPECT_FALSE(holdAtReturn);
    EXPECT_TRUE(fifosEmptyAtReturn);
    EXPECT_TRUE(board.i2c(6).Idle());
    EXPECT_TRUE(board.i2c(6).FifosEmptyOfSoftwareBytes());
  }

  Board board;
  MemorySlave slave;
  I2C_CONTEXT context{};
  size_t mark = 0;
  bool holdAtReturn = true;
  bool fifosEmptyAtReturn = false;
};

} // namespace vb
