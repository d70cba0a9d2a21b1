#include "Board/Board.h"

#include "Core/Halt.h"
#include "Core/Hex.h"
#include "Devices/EmbeddedController.h"
#include "Devices/HwMutexBlock.h"
#include "Devices/I2cBus.h"
#include "Devices/I2cController.h"
#include "Devices/Pl011.h"
#include "Devices/Vcd.h"
#include "Firmware/FirmwareCore.h"
#include "Image/DriverImage.h"
#include "Image/HostImage.h"
#include "Platform/PlatformProtocols.h"

#include <Protocol/EcPlatform.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

namespace vb {
namespace {

constexpr int kControllers = 8;
constexpr int kEcController = 6;
constexpr uint64_t kI2cMapSize = 0x1000;
// Bytes after the caller's output buffer that must come back untouched.
constexpr size_t kGuardBytes = 16;
constexpr uint8_t kGuardFill = 0xE5;

ImageSettings SettingsFrom(const BoardConfig &config, const BoardOptions &options) {
  ImageSettings settings;
  settings.boardServesDelays = !options.counterDelay;
  settings.debugPropertyMask = config.debugPropertyMask;
  if (config.ecBusMutex) {
    settings.ecBusMutexId = config.ecBusMutex->id;
    settings.ecBusMutexOwner = config.ecBusMutex->owner;
  }
  return settings;
}

} // namespace

struct Board::Parts {
  // The parts keep references to the board's own copy of the configuration.
  Parts(const BoardConfig &givenConfig, const BoardOptions &givenOptions)
      : config(givenConfig), options(givenOptions), firmware(machine, config),
        uart(machine, config.uart), hwMutex(machine), ec(machine, config.ec),
        platform(machine, firmware, config) {
    for (int n = 0; n < kControllers; n++) {
      buses[n] = std::make_unique<I2cBus>(machine, n);
      controllers[n] = std::make_unique<I2cController>(machine, n, *buses[n]);
    }
  }

  BoardConfig config;
  BoardOptions options;
  Machine machine;
  FirmwareCore firmware;
  Pl011 uart;
  std::unique_ptr<VcdWriter> vcd; // outlives the bus that draws on it
  std::array<std::unique_ptr<I2cBus>, kControllers> buses;
  std::array<std::unique_ptr<I2cController>, kControllers> controllers;
  HwMutexBlock hwMutex;
  EmbeddedController ec;
  PlatformProtocols platform;
  // Last, so that the images go before anything they may point into.
  std::vector<std::unique_ptr<DriverImage>> images;
};

Board::Board(const BoardConfig &config, const BoardOptions &options)
    : parts_(std::make_unique<Parts>(config, options)) {
  Parts &p = *parts_;
  p.machine.trace().EnableMmio(options.mmioTrace);
  p.machine.Map(kPl011Base, kPl011Size, &p.uart);
  for (int n = 0; n < kControllers; n++) {
    p.machine.Map(kI2cBase + n * kI2cStride, kI2cMapSize, p.controllers[n].get());
  }
  p.machine.Map(kHwMutexBase, kHwMutexSize, &p.hwMutex);
  p.controllers[kEcController]->LeftByEarlierFirmware(config.ecBusController.cr,
                                                      config.ecBusController.timeOut);
  p.buses[kEcController]->Attach(kEcAddress, &p.ec);
  if (options.vcdStream != nullptr) {
    p.vcd = std::make_unique<VcdWriter>(*options.vcdStream);
    p.buses[kEcController]->SetWaveform(p.vcd.get());
  } else if (!options.vcdPath.empty()) {
    p.vcd = std::make_unique<VcdWriter>(options.vcdPath);
    if (!p.vcd->ok()) {
      throw std::runtime_error("cannot write the waveform file " + options.vcdPath);
    }
    p.buses[kEcController]->SetWaveform(p.vcd.get());
  }
  p.platform.InstallAtPowerOn();
}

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
I2cController &Board::i2c(int controller) {
  return *parts_->controllers.at(controller);
}
I2cBus &Board::i2cBus(int controller) {
  return *parts_->buses.at(controller);
}
I2cBus &Board::ecBus() {
  return *parts_->buses[kEcController];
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

bool Board::Run(const std::function<void()> &call) {
  if (halted()) {
    return false;
  }
  parts_->firmware.MakeActive();
  parts_->machine.ProcessorStarts();
  try {
    call();
    return true;
  } catch (const Halted &) {
    // The processor has stopped; the UART still sends what it holds.
    parts_->uart.Drain();
    return false;
  }
}

Status Board::Boot() {
  if (halted()) {
    return EFI_ABORTED;
  }
  Parts &p = *parts_;
  p.machine.ArmWatchdog();
  DriverImage *image = p.options.image;
  if (image != nullptr) {
    image->Reset(p.machine, SettingsFrom(p.config, p.options));
  } else {
    std::string path =
        p.options.imagePath.empty() ? DriverImage::DefaultPath() : p.options.imagePath;
    p.images.push_back(DriverImage::Load(path, p.machine, SettingsFrom(p.config, p.options)));
    image = p.images.back().get();
  }
  EFI_HANDLE handle = p.firmware.NewHandle();
  p.firmware.SetImageHandle(handle);
  const auto [start, end] = image->AddressRange();
  p.firmware.RecordImage(handle, start, end, image);
  Status status = EFI_ABORTED;
  if (Run([&] { status = image->Entry(handle, p.firmware.SystemTable()); })) {
    trace().Emit("boot", {{"status", StatusName(status)}});
    if (EFI_ERROR(status)) {
      p.firmware.UnloadImage(handle);
    }
  }
  return status;
}

Status Board::StartImage(const std::string &path) {
  if (halted()) {
    return EFI_ABORTED;
  }
  Parts &p = *parts_;
  p.machine.ArmWatchdog();
  // The application is host code: its calls through the protocol are plain
  // calls, which an emulated driver image cannot take.
  std::vector<DriverImage *> loaded = {p.options.image};
  for (const auto &own : p.images) {
    loaded.push_back(own.get());
  }
  for (DriverImage *other : loaded) {
    if (other != nullptr && dynamic_cast<HostImage *>(other) == nullptr) {
      throw std::runtime_error("cannot start the application image " + path +
                               ": it is a host build and cannot call into the emulated driver "
                               "image; start it beside the driver's host image");
    }
  }
  p.images.push_back(DriverImage::LoadApplication(DriverImage::BesideProgram(path)));
  DriverImage &image = *p.images.back();
  EFI_HANDLE handle = p.firmware.NewHandle();
  p.firmware.SetImageHandle(handle);
  const auto [start, end] = image.AddressRange();
  p.firmware.RecordImage(handle, start, end, &image);
  Status status = EFI_ABORTED;
  if (Run([&] { status = image.Entry(handle, p.firmware.SystemTable()); })) {
    const size_t slash = path.rfind('/');
    trace().Emit("image", {{"name", slash == std::string::npos ? path : path.substr(slash + 1)},
                           {"status", StatusName(status)}});
  }
  p.firmware.UnloadImage(handle);
  return status;
}

CommandResult Board::EcCommand(uint32_t code, const std::optional<std::vector<uint8_t>> &input,
                               const std::optional<std::vector<uint8_t>> &output) {
  CommandResult result{EFI_ABORTED, std::nullopt};
  if (halted()) {
    return result;
  }
  Parts &p = *parts_;
  p.machine.ArmWatchdog();
  auto *protocol =
      static_cast<EC_PLATFORM_PROTOCOL *>(p.firmware.FindProtocol(gEcPlatformProtocolGuid));
  if (protocol == nullptr) {
    result.status = EFI_NOT_FOUND;
    trace().Emit(
        "command",
        {{"code", Hex(code, 4)}, {"status", StatusName(result.status)}, {"output", nullptr}});
    return result;
  }
  // Buffers the caller owns: the input as given, the output with guard bytes
  // behind it so that a write past its end shows.
  std::vector<uint8_t> in = input.value_or(std::vector<uint8_t>{});
  in.reserve(in.size() + 1);
  std::vector<uint8_t> out = output.value_or(std::vector<uint8_t>{});
  size_t outSize = out.size();
  out.resize(outSize + kGuardBytes, kGuardFill);
  void *inArg = input ? static_cast<void *>(in.data()) : nullptr;
  void *outArg = output ? static_cast<void *>(out.data()) : nullptr;
  const auto function = reinterpret_cast<uintptr_t>(protocol->EcCommand);
  if (!p.firmware.MayCall(function, "EcCommand of protocol " + GuidText(gEcPlatformProtocolGuid))) {
    return result;
  }
  Status status = EFI_ABORTED;
  if (!Run([&] {
        DriverImage *image = p.firmware.CodeOf(function);
        status = image != nullptr ? image->Call(protocol->EcCommand, protocol, code, inArg, outArg)
                                  : protocol->EcCommand(protocol, code, inArg, outArg);
      })) {
    return result;
  }
  result.status = status;
  // The input record is the caller's and only read.
  if (input && !std::equal(input->begin(), input->end(), in.begin())) {
    trace().Emit("fault", {{"what", "EcCommand " + Hex(code, 4) + " wrote into the input record"}});
  }
  Event outputField = nullptr;
  if (output) {
    size_t past = 0;
    for (size_t i = outSize; i < out.size(); i++) {
      if (out[i] != kGuardFill) {
        past = i - outSize + 1;
      }
    }
    if (past != 0) {
      trace().Emit("fault",
                   {{"what", "EcCommand " + Hex(code, 4) + " wrote " + std::to_string(past) +
                                 " bytes past the end of the output buffer"}});
    }
    out.resize(outSize);
    result.output = out;
    outputField = HexBytes(out);
  }
  trace().Emit("command",
               {{"code", Hex(code, 4)}, {"status", StatusName(status)}, {"output", outputField}});
  return result;
}

CommandResult Board::BlockWrite(uint32_t address, const std::vector<uint8_t> &data) {
  // The data lives in a buffer of its own; the record carries its address.
  std::vector<uint8_t> bytes = data;
  bytes.reserve(bytes.size() + 1);
  EC_BLOCK_WRITE_INPUT record{};
  record.Address = address;
  record.Length = static_cast<uint32_t>(bytes.size());
  record.Data = reinterpret_cast<uintptr_t>(bytes.data());
  std::vector<uint8_t> input(sizeof record);
  std::memcpy(input.data(), &record, sizeof record);
  return EcCommand(EC_CMD_BLOCK_WRITE, input, std::nullopt);
}

void Board::ExitBootServices(const std::function<void()> &during, NotificationPlace place) {
  if (halted()) {
    return;
  }
  parts_->machine.ArmWatchdog();
  Run([&] { parts_->firmware.ExitBootServices(during, place); });
}

void Board::ScriptEc(const std::vector<EcAnswer> &answers) {
  parts_->ec.Script(answers);
}

void Board::InjectI2cFault(const I2cFault &fault) {
  parts_->controllers[kEcController]->InjectFault(fault);
}

void Board::MutexTakenByOtherDomain(uint8_t id, uint8_t value, std::optional<Nanos> hold_for) {
  parts_->hwMutex.TakeByOtherDomain(id, value, hold_for);
}

bool Board::InstallPlatformProtocol(const std::string &protocol) {
  return parts_->platform.Install(protocol);
}

void Board::Settle() {
  Parts &p = *parts_;
  // A stop the step's last register write started may still be on the wire:
  // its transaction belongs to this step.
  for (auto &controller : p.controllers) {
    controller->Settle();
  }
  // So does the text the console still holds.
  p.uart.Drain();
}

void Board::AfterStep() {
  Parts &p = *parts_;
  Settle();
  p.firmware.EmitPool();
  if (halted()) {
    return; // left mid-way by the halt, not by the step's end
  }
  if (p.firmware.CurrentTpl() != TPL_APPLICATION) {
    trace().Emit("fault", {{"what", "TPL left at " + std::to_string(p.firmware.CurrentTpl()) +
                                        " after the step, not TPL_APPLICATION"}});
  }
  I2cController &bus = *p.controllers[kEcController];
  if (!bus.Idle() || bus.HoldSet()) {
    trace().Emit("fault", {{"what", "I2C controller 6 left busy or with HOLD set after the step"}});
  } else if (!bus.FifosEmptyOfSoftwareBytes()) {
    trace().Emit("fault",
                 {{"what", "I2C controller 6 left with bytes in its FIFOs after the step"}});
  }
}

void Board::End() {
  Parts &p = *parts_;
  for (auto &controller : p.controllers) {
    controller->Settle();
  }
  p.uart.Flush();
  p.ec.Finish();
  trace().Emit("end", {{"pool_outstanding", p.firmware.PoolOutstanding()}, {"ec", p.ec.State()}});
}

} // namespace vb
