// SPDX-License-Identifier: BSD-2-Clause-Patent
// The virtual board: the machine, the firmware core, the devices and the
// platform's protocols, assembled as the scenario's `board` says, and the
// driver image loaded on power-on. Everything a scenario step can do is a
// member here; every call into the image is guarded so that a halted
// processor ends the run instead of the program, and a call into an image
// that firmware has unloaded is refused as a fault.
//
// Board.cpp assembles it, PowerOn.cpp dispatches the drivers, CallerHarness.cpp
// makes the calls into images and StepChecks.cpp ends each step and the run;
// they share BoardParts.h.
#pragma once

#include "Board/BoardConfig.h"
#include "Board/ProcessorStall.h"
#include "Core/Machine.h"
#include "Devices/EcAnswer.h"
#include "Devices/I2cFault.h"
#include "Firmware/Dispatcher.h"
#include "Firmware/Events.h"

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vb {

class FirmwareCore;
class Pl011;
class I2cBus;
class I2cController;
class HwMutexBlock;
class EmbeddedController;
class PlatformProtocols;
class VcdWriter;
class DriverImage;

struct BoardOptions {
  std::string imagePath;  // "" : DriverImage::DefaultPath()
  bool mmioTrace = false; // `mmio` events
  std::string vcdPath;    // "" : no waveform
  // An image already loaded, reset (DriverImage::Reset) and booted instead of
  // a fresh load; it must outlive the board. nullptr: load imagePath.
  DriverImage *image = nullptr;
  // The waveform goes to this stream, which outlives the board, instead of
  // to vcdPath; the caller checks that it was all written.
  std::ostream *vcdStream = nullptr;
  // An emulated image runs its own delay loop on the counter instead of the
  // board serving its delays (ImageSettings::boardServesDelays).
  bool counterDelay = false;
};

struct CommandResult {
  Status status = 0;
  std::optional<std::vector<uint8_t>> output; // the caller's buffer afterwards
};

class Board {
public:
  Board(const BoardConfig &config, const BoardOptions &options = {});
  ~Board();

  Machine &machine();
  Trace &trace();
  FirmwareCore &firmware();
  Pl011 &uart();
  I2cController &i2c(int controller);
  I2cBus &i2cBus(int controller);
  I2cBus &ecBus();
  HwMutexBlock &hwMutex();
  EmbeddedController &ec();

  bool halted() const;
  // The transactions on every controller's bus since power-on: the measure of
  // the work a run asks of the board.
  uint64_t BusTransactions() const;

  // --- Calls into the images on a scenario's behalf.

  // Power-on: loads the image and dispatches the platform's drivers and the
  // image by their dependency expressions, in the volumes and order the
  // configuration's `dispatch` gives (PowerOn.cpp); emits `boot` when the
  // image's entry returns, then `dispatch` and `not_dispatched`. Returns what
  // the entry returned, or EFI_NOT_STARTED when the image was never started.
  // Throws std::runtime_error when the image cannot be loaded or has no
  // dependency expression.
  Status Boot();
  // Dispatches the platform's drivers alone, the image left out, for code
  // that calls the driver's routines directly (linked into a test program)
  // on a board that was not booted; nothing once they were dispatched. A
  // Boot() afterwards finds the image in a volume of its own.
  void DispatchPlatform();

  // Loads an application image (DriverImage::ApplicationPath finds it beside
  // the driver image, of the driver's kind) and starts it with the system
  // table and, in its loaded image protocol's load options, the command line
  // as the Shell passes it (UCS-2, the program's name first; none: no load
  // options); emits `image` with its status. Firmware unloads an application
  // when its entry returns, so a call into it later is a `fault`. Throws
  // std::runtime_error when the file cannot be loaded, is not of the driver's
  // kind, or the command line is not text UCS-2 can carry.
  Status StartImage(const std::string &path,
                    const std::optional<std::string> &commandLine = std::nullopt);

  // Locates the EC protocol and calls EcCommand with buffers the board owns;
  // emits `command`. A missing protocol is EFI_NOT_FOUND, nothing called.
  CommandResult EcCommand(uint32_t code, const std::optional<std::vector<uint8_t>> &input,
                          const std::optional<std::vector<uint8_t>> &output);
  // 0x3E10 with an input record built around a buffer holding `data`.
  CommandResult BlockWrite(uint32_t address, const std::vector<uint8_t> &data);

  // Signals ExitBootServices; `during` runs as another driver's notification,
  // placed among the image's as `place` says.
  void ExitBootServices(const std::function<void()> &during = {}, NotificationPlace place = {});

  // --- What a scenario does to the parts directly.

  void ScriptEc(const std::vector<EcAnswer> &answers);
  void InjectI2cFault(const I2cFault &fault);
  // The processor stalls at that point of the next EC command (EcCommand,
  // BlockWrite), if the command reaches it; a `stall` event says where.
  void StallNextCommand(const ProcessorStall &stall);
  void MutexTakenByOtherDomain(uint8_t id, uint8_t value, std::optional<Nanos> hold_for);
  bool InstallPlatformProtocol(const std::string &protocol);

  // --- The end of a step, and of the run.

  // The processor is idle: the buses finish what needs no more software (a
  // stop on the wire) and the console what it holds; time passes meanwhile.
  void Settle();
  // After each step: Settle(), the `pool` event, and the invariants (TPL back
  // at the caller's level, controller idle with HOLD clear, no byte left in
  // its FIFOs by software) as `fault` events.
  void AfterStep();
  // The `end` event.
  void End();

private:
  // Every image loaded on this board, the one it was given included.
  std::vector<DriverImage *> LoadedImages();
  // Runs a call into the image; false when the processor halted (now or before).
  bool Run(const std::function<void()> &call);
  // Gives the image a handle with its loaded image protocol (an application's
  // with the load options given), records where it lies and calls its entry
  // with the system table; false when the processor halted.
  bool RunEntry(DriverImage &image, EFI_HANDLE &handle, Status &status, bool application,
                const std::optional<std::u16string> &loadOptions = std::nullopt);
  // Builds the volumes on first use, with `image` in its place (nullptr:
  // left out), or with it in a volume of its own after them, then dispatches.
  void Dispatch(DriverFile *image);

  struct Parts;
  std::unique_ptr<Parts> parts_;
};

} // namespace vb
