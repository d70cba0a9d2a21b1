// SPDX-License-Identifier: BSD-2-Clause-Patent
// The board's assembly: the parts built as the configuration says and wired
// into the address map and the EC bus, and what a scenario does to them
// directly (an EC script, an injected fault, another domain's mutex, a
// protocol installed late).
#include "Board/BoardParts.h"

#include "Image/EmulatedImage.h"

#include <stdexcept>

namespace vb {
namespace {

// The window each I2C controller takes in the address map; the controllers' bases step from
// kI2cBase by kI2cStride.
constexpr uint64_t kI2cMapSize = 0x1000;

} // namespace

Board::Board(const BoardConfig &config, const BoardOptions &options)
    : parts_(std::make_unique<Parts>(config, options)) {
  Parts &p = *parts_;
  p.machine.trace().EnableMmio(options.mmioTrace);
  p.machine.Map(kPl011Base, kPl011Size, &p.uart);
  // Every controller is mapped, not only the EC's: controller n lies at kI2cBase + n * kI2cStride,
  // so controller 6 is at kI2cBase + 6 * kI2cStride.
  for (int n = 0; n < kControllers; n++) {
    p.machine.Map(kI2cBase + n * kI2cStride, kI2cMapSize, p.controllers[n].get());
  }
  p.machine.Map(kHwMutexBase, kHwMutexSize, &p.hwMutex);
  // The EC's controller takes the state the configuration says earlier firmware left it in, before
  // the EC is attached to its bus.
  p.controllers[kEcController]->LeftByEarlierFirmware(config.ecBusController);
  p.buses[kEcController]->Attach(kEcAddress, &p.ec);
  // A stream in the options comes before vcdPath; with neither, the EC bus draws no waveform.
  if (options.vcdStream != nullptr) {
    p.vcd = std::make_unique<VcdWriter>(*options.vcdStream);
    p.buses[kEcController]->SetWaveform(p.vcd.get());
  } else if (!options.vcdPath.empty()) {
    p.vcd = std::make_unique<VcdWriter>(options.vcdPath);
    // A file that cannot be opened ends construction with an exception rather than a run without
    // its waveform.
    if (!p.vcd->ok()) {
      throw std::runtime_error("cannot write the waveform file " + options.vcdPath);
    }
    p.buses[kEcController]->SetWaveform(p.vcd.get());
  }
  // An emulated application's calls into the emulated driver (its protocol's
  // functions) run in the driver's own emulated processor.
  p.machine.hostFunctions().SetOtherImages(
      [&p](uint64_t address, const Word(&words)[HostFunctions::kMaxArguments], Word &result) {
        // The lambda holds the Parts by reference; they live on the heap beside the machine that
        // stores this callback. False tells the caller that the address lies in no emulated image.
        auto *image = dynamic_cast<EmulatedImage *>(p.firmware.CodeOf(address));
        if (image == nullptr) {
          return false;
        }
        result = image->CallWords(address, words);
        return true;
      });
}

// Defined here, where Parts is a complete type, because the unique_ptr needs that type to destroy
// it.
Board::~Board() = default;

Machine &Board::machine() {
  return parts_->machine;
}
Trace &Board::trace() {
  return parts_->machine.trace();
}
FirmwareCore &Board::firmware() {
  return parts_->firmware;
}
Pl011 &Board::uart() {
  return parts_->uart;
}
// at() throws std::out_of_range for a controller outside 0 to 7, while ecBus() indexes the fixed
// kEcController.
I2cController &Board::i2c(int controller) {
  return *parts_->controllers.at(controller);
}
I2cBus &Board::i2cBus(int controller) {
  return *parts_->buses.at(controller);
}
I2cBus &Board::ecBus() {
  return *parts_->buses[kEcController];
}
// Sums over all eight buses, not only the EC's.
uint64_t Board::BusTransactions() const {
  uint64_t total = 0;
  for (const auto &bus : parts_->buses) {
    total += bus->transactions();
  }
  return total;
}
HwMutexBlock &Board::hwMutex() {
  return parts_->hwMutex;
}
EmbeddedController &Board::ec() {
  return parts_->ec;
}

bool Board::halted() const {
  return parts_->machine.halted();
}

void Board::ScriptEc(const std::vector<EcAnswer> &answers) {
  parts_->ec.Script(answers);
}

// Only the EC's controller receives the fault.
void Board::InjectI2cFault(const I2cFault &fault) {
  parts_->controllers[kEcController]->InjectFault(fault);
}

// Access stalls count accesses, while the two condition triggers wait for the count-th time their
// condition holds.
void Board::StallNextCommand(const ProcessorStall &stall) {
  StallPoint point;
  point.length = stall.length;
  const I2cController &ecBus = *parts_->controllers[kEcController];
  switch (stall.trigger) {
  case ProcessorStall::Trigger::Access:
    point.access = stall.count;
    break;
  case ProcessorStall::Trigger::BusHeld:
    // The controller is owned by the Parts, so this reference stays valid while the stall point
    // waits there.
    point.condition = [&ecBus] { return ecBus.BusHeldByMaster(); };
    break;
  case ProcessorStall::Trigger::RxFifoFull:
    point.condition = [&ecBus] { return ecBus.RxFifoFull(); };
    break;
  }
  // Only condition triggers get a name and an occurrence; an Access stall leaves both unset.
  if (point.condition) {
    point.conditionName = StallTriggerName(stall.trigger);
    point.occurrence = stall.count;
  }
  // A stall armed earlier and not yet reached is replaced.
  parts_->nextCommandStall = std::move(point);
}

void Board::MutexTakenByOtherDomain(uint8_t id, uint8_t value, std::optional<Nanos> hold_for) {
  parts_->hwMutex.TakeByOtherDomain(id, value, hold_for);
}

bool Board::InstallPlatformProtocol(const std::string &protocol) {
  return parts_->platform.Install(protocol);
}

} // namespace vb
