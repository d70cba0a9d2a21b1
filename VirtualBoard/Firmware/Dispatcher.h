// SPDX-License-Identifier: BSD-2-Clause-Patent
// The DXE dispatcher, working as EDK II's does. Drivers come in firmware
// volumes, each driver with its dependency expression. A volume's a-priori
// drivers are started first, in their order, whatever their expressions say.
// Then dispatch goes in rounds: every driver not yet started whose expression
// holds is scheduled, in volume order, and the scheduled drivers are started
// one after the other; then every expression is evaluated again, since a
// driver may have installed what another waits for. So a driver whose
// expression holds only once another has run is started in a later round
// than it, wherever it lies in the volume. When a round schedules nothing,
// the next volume comes into view, as firmware finds a volume later in boot;
// when none is left, dispatch ends.
//
// The end of a dispatch is one `dispatch` event, the drivers in the order they
// started, and a `not_dispatched` event for each driver that never started,
// with its expression and why: which of the protocols it names are missing, or
// what is wrong with the expression itself.
#pragma once

#include "Core/Trace.h"
#include "Firmware/DependencyExpression.h"

#include <Uefi.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vb {

struct DriverFile {
  std::string name;
  std::vector<uint8_t> depex; // the binary form
  // Runs the driver's entry; false when the processor halted in it, which
  // ends the dispatch.
  std::function<bool()> start;
};

struct FirmwareVolume {
  std::vector<DriverFile> apriori; // started first, in this order
  std::vector<DriverFile> drivers; // in the volume's order
};

class Dispatcher {
public:
  // `installed` says whether a protocol has an instance; `name` names a GUID
  // for the trace.
  Dispatcher(Trace &trace, std::function<bool(const EFI_GUID &)> installed,
             std::function<std::string(const EFI_GUID &)> name);

  // A volume that comes into view after those added before it.
  void AddVolume(FirmwareVolume volume);

  // Starts what can start, finding the volumes in turn, then reports.
  // Called again, it goes on with the drivers not yet started.
  void Dispatch();

private:
  struct Driver {
    DriverFile file;
    std::optional<DependencyExpression> expression;
    std::string error; // why the expression cannot be evaluated
    bool started = false;
  };
  // The next volume's drivers join the list; its a-priori ones are scheduled.
  void FindVolume(std::vector<size_t> &scheduled);
  // Why a driver did not start, as its `not_dispatched` event says.
  std::string WhyNot(const Driver &driver) const;
  void Report(const std::vector<std::string> &started, bool halted);

  Trace &trace_;
  std::function<bool(const EFI_GUID &)> installed_;
  std::function<std::string(const EFI_GUID &)> name_;
  std::vector<FirmwareVolume> unseen_; // volumes not yet in view, in order
  std::vector<Driver> drivers_;        // every driver in view
};

} // namespace vb
