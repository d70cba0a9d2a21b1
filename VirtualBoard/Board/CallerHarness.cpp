// SPDX-License-Identifier: BSD-2-Clause-Patent
// The caller harness: every call the board makes into an image on a
// scenario's behalf (power-on, an application's start, an EC command,
// ExitBootServices). Each call is guarded so that a halted processor ends the
// run instead of the program, and checked for what a caller would see broken:
// a call into an image that firmware has unloaded, a write into the input
// record or past the end of the output buffer.
#include "Board/BoardParts.h"

#include "Core/Halt.h"
#include "Core/Hex.h"
#include "Core/StatusText.h"
#include "Core/Ucs2.h"
#include "Image/HostImage.h"

#include <Protocol/EcPlatform.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

// As EDK II's build defines it from a module's list of protocols.
EFI_GUID gEfiLoadedImageProtocolGuid = EFI_LOADED_IMAGE_PROTOCOL_GUID;

namespace vb {
namespace {

// Bytes after the caller's output buffer that must come back untouched.
constexpr size_t kGuardBytes = 16;
constexpr uint8_t kGuardFill = 0xE5;

} // namespace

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
    parts_->uart.Settle();
    return false;
  }
}

bool Board::RunEntry(DriverImage &image, EFI_HANDLE &handle, Status &status, bool application,
                     const std::optional<std::u16string> &loadOptions) {
  Parts &p = *parts_;
  handle = p.firmware.NewHandle();
  p.firmware.SetImageHandle(handle);
  const auto [start, end] = image.AddressRange();
  p.firmware.RecordImage(handle, start, end, &image);
  // What firmware installs on every image handle. Load options, as the Shell
  // passes a command line: the text and its terminating 0.
  Parts::LoadedImage &loaded = p.loadedImages.emplace_back();
  EFI_LOADED_IMAGE_PROTOCOL &protocol = loaded.protocol;
  protocol.Revision = EFI_LOADED_IMAGE_PROTOCOL_REVISION;
  protocol.SystemTable = p.firmware.SystemTable();
  protocol.ImageBase = reinterpret_cast<VOID *>(start);
  protocol.ImageSize = end - start;
  protocol.ImageCodeType = application ? EfiLoaderCode : EfiBootServicesCode;
  protocol.ImageDataType = application ? EfiLoaderData : EfiBootServicesData;
  if (loadOptions) {
    loaded.options = *loadOptions;
    protocol.LoadOptions = loaded.options.data(); // followed by its 0
    protocol.LoadOptionsSize = static_cast<UINT32>((loaded.options.size() + 1) * sizeof(CHAR16));
  }
  p.firmware.InstallBoardProtocol(handle, gEfiLoadedImageProtocolGuid, &protocol);
  return Run([&] { status = image.Entry(handle, p.firmware.SystemTable()); });
}

Status Board::StartImage(const std::string &name, const std::optional<std::string> &commandLine) {
  if (halted()) {
    return EFI_ABORTED;
  }
  Parts &p = *parts_;
  p.machine.ArmWatchdog();
  std::optional<std::u16string> loadOptions;
  if (commandLine) {
    loadOptions = Ucs2FromUtf8(*commandLine);
    if (!loadOptions) {
      throw std::runtime_error("cannot start the application image " + name +
                               ": its command line is not text that UCS-2 carries");
    }
  }
  const std::string driverPath =
      p.options.imagePath.empty() ? DriverImage::DefaultPath() : p.options.imagePath;
  const std::string path = DriverImage::ApplicationPath(name, driverPath);
  p.images.push_back(DriverImage::LoadApplication(path, p.machine));
  DriverImage &application = *p.images.back();
  // A host application calls the driver directly, an emulated one through
  // the emulator: each only beside a driver image of its own kind.
  const bool hostApplication = dynamic_cast<HostImage *>(&application) != nullptr;
  for (DriverImage *other : LoadedImages()) {
    if (other != &application && (dynamic_cast<HostImage *>(other) != nullptr) != hostApplication) {
      throw std::runtime_error("cannot start the application image " + path + ": it is " +
                               (hostApplication ? "a host build" : "a PE image") +
                               " and the driver image is " +
                               (hostApplication ? "emulated" : "a host build") +
                               "; start the application's build of the driver's kind");
    }
  }
  EFI_HANDLE handle = nullptr;
  Status status = EFI_ABORTED;
  if (RunEntry(application, handle, status, true, loadOptions)) {
    const size_t slash = name.rfind('/');
    Event fields = {{"name", slash == std::string::npos ? name : name.substr(slash + 1)}};
    if (commandLine) {
      fields["command_line"] = *commandLine;
    }
    fields["status"] = StatusName(status);
    trace().Emit("image", std::move(fields));
  }
  p.firmware.UnloadImage(handle);
  return status;
}

std::vector<DriverImage *> Board::LoadedImages() {
  std::vector<DriverImage *> loaded;
  if (parts_->options.image != nullptr) {
    loaded.push_back(parts_->options.image);
  }
  for (const auto &own : parts_->images) {
    loaded.push_back(own.get());
  }
  return loaded;
}

CommandResult Board::EcCommand(uint32_t code, const std::optional<std::vector<uint8_t>> &input,
                               const std::optional<std::vector<uint8_t>> &output) {
  CommandResult result{EFI_ABORTED, std::nullopt};
  if (halted()) {
    return result;
  }
  Parts &p = *parts_;
  p.machine.ArmWatchdog();
  // A stall armed for the next command is this one's, made or not.
  std::optional<StallPoint> stall = std::exchange(p.nextCommandStall, std::nullopt);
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
  // Named once: the name serves only a fault's message.
  static const std::string kWhat = "EcCommand of protocol " + GuidText(gEcPlatformProtocolGuid);
  if (!p.firmware.MayCall(function, kWhat)) {
    return result;
  }
  Status status = EFI_ABORTED;
  if (stall) {
    p.machine.ArmStall(std::move(*stall));
  }
  const bool ran = Run([&] {
    DriverImage *image = p.firmware.CodeOf(function);
    status = image != nullptr ? image->Call(protocol->EcCommand, protocol, code, inArg, outArg)
                              : protocol->EcCommand(protocol, code, inArg, outArg);
  });
  p.machine.DisarmStall();
  if (!ran) {
    return result;
  }
  result.status = status;
  // The input record is the caller's and only read.
  if (input && !std::equal(input->begin(), input->end(), in.begin())) {
    p.Fault("EcCommand " + Hex(code, 4) + " wrote into the input record");
  }
  Trace::Value outputField = nullptr;
  if (output) {
    size_t past = 0;
    for (size_t i = outSize; i < out.size(); i++) {
      if (out[i] != kGuardFill) {
        past = i - outSize + 1;
      }
    }
    if (past != 0) {
      p.Fault("EcCommand " + Hex(code, 4) + " wrote " + std::to_string(past) +
              " bytes past the end of the output buffer");
    }
    out.resize(outSize);
    result.output = std::move(out);
    outputField = Trace::Value::HexBytes(*result.output);
  }
  trace().Emit("command", {{"code", Trace::Value::Hex(code, 4)},
                           {"status", StatusName(status)},
                           {"output", outputField}});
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

} // namespace vb
