// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Firmware/Dispatcher.h"

#include "Core/Hex.h"

namespace vb {

// `installed` decides whether a PUSH holds, and `name` turns a GUID into the text used in the
// report.
Dispatcher::Dispatcher(Trace &trace, std::function<bool(const EFI_GUID &)> installed,
                       std::function<std::string(const EFI_GUID &)> name)
    : trace_(trace), installed_(std::move(installed)), name_(std::move(name)) {}

void Dispatcher::AddVolume(FirmwareVolume volume) {
  unseen_.push_back(std::move(volume));
}

// Needs unseen_ to be non-empty. Apriori drivers are scheduled in their listed order without their
// expressions being checked; every driver's expression is decoded, and a failed decode leaves it
// empty with the reason in `error`.
void Dispatcher::FindVolume(std::vector<size_t> &scheduled) {
  FirmwareVolume volume = std::move(unseen_.front());
  unseen_.erase(unseen_.begin());
  auto join = [this](DriverFile &file) {
    Driver driver{std::move(file), std::nullopt, "", false};
    driver.expression = DependencyExpression::Decode(driver.file.depex, driver.error);
    drivers_.push_back(std::move(driver));
  };
  for (DriverFile &file : volume.apriori) {
    join(file);
    scheduled.push_back(drivers_.size() - 1);
  }
  for (DriverFile &file : volume.drivers) {
    join(file);
  }
}

void Dispatcher::Dispatch() {
  std::vector<std::string> started;
  std::vector<size_t> scheduled;
  bool halted = false;
  for (;;) {
    // Stops at the first start that returns false. That driver still counts as started, and the
    // rest of the scheduled ones stay unstarted.
    for (size_t at = 0; at < scheduled.size() && !halted; at++) {
      Driver &driver = drivers_[scheduled[at]];
      driver.started = true;
      started.push_back(driver.file.name);
      halted = !driver.file.start();
    }
    scheduled.clear();
    if (halted) {
      break;
    }
    // Rescans after every round, since each driver started may install protocols that let others'
    // expressions hold; they are scheduled in the order they were found.
    for (size_t i = 0; i < drivers_.size(); i++) {
      const Driver &driver = drivers_[i];
      if (!driver.started && driver.expression && driver.expression->Holds(installed_)) {
        scheduled.push_back(i);
      }
    }
    // The next volume is opened only when nothing can start. If it has no apriori drivers, the
    // next pass rescans with its drivers included.
    if (scheduled.empty()) {
      if (unseen_.empty()) {
        break;
      }
      FindVolume(scheduled);
    }
  }
  Report(started, halted);
}

// The list of missing protocols can be empty when the expression fails through NOT or FALSE rather
// than through an absent protocol.
std::string Dispatcher::WhyNot(const Driver &driver) const {
  if (!driver.expression) {
    return "its dependency expression cannot be evaluated: " + driver.error;
  }
  std::string missing;
  for (const EFI_GUID &protocol : driver.expression->Protocols()) {
    if (!installed_(protocol)) {
      missing += (missing.empty() ? "" : ", ") + name_(protocol);
    }
  }
  return "its dependency expression does not hold" +
         (missing.empty() ? std::string() : ": not installed: " + missing);
}

void Dispatcher::Report(const std::vector<std::string> &started, bool halted) {
  trace_.Emit("dispatch", {{"started", Event(started)}});
  auto report = [this, halted](const Driver &driver) {
    const std::string depex =
        driver.expression ? driver.expression->Text(name_) : HexBytes(driver.file.depex);
    trace_.Emit("not_dispatched",
                {{"driver", driver.file.name},
                 {"depex", depex},
                 {"why", halted ? "the processor halted before it was started" : WhyNot(driver)}});
  };
  for (const Driver &driver : drivers_) {
    if (!driver.started) {
      report(driver);
    }
  }
  // Volumes not yet in view when the processor halted.
  for (const FirmwareVolume &volume : unseen_) {
    // Volumes never opened are decoded here only so the report can show each of their drivers and
    // why it did not start.
    for (const auto *list : {&volume.apriori, &volume.drivers}) {
      for (const DriverFile &file : *list) {
        Driver driver{file, std::nullopt, "", false};
        driver.expression = DependencyExpression::Decode(file.depex, driver.error);
        report(driver);
      }
    }
  }
}

} // namespace vb
