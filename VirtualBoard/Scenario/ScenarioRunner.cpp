#include "Scenario/ScenarioRunner.h"

#include "Core/Hex.h"
#include "Firmware/FirmwareCore.h"

namespace vb {

namespace {

template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
// Spelled out for compilers without aggregate deduction (clang 14).
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

std::string Describe(const Step &step) {
  return std::visit(
      Overloaded{
          [](const BootStep &) { return std::string("boot"); },
          [](const EcCommandStep &command) {
            return "ec_command " + Hex(command.code, 4) +
                   (command.block ? " block of " + std::to_string(command.blockData.size()) +
                                        " bytes at " + Hex(command.blockAddress)
                                  : "");
          },
          [](const ExitBootServicesStep &exit) {
            return std::string("exit_boot_services") +
                   (exit.during.empty()
                        ? ""
                        : " (with " + std::to_string(exit.during.size()) +
                              " steps in a notification at " + TplName(exit.place.tpl) +
                              (exit.place.registeredFirst ? ", registered before the driver's"
                                                          : "") +
                              ")");
          },
          [](const EcScriptStep &script) {
            return "ec: the next " + std::to_string(script.answers.size()) + " answers scripted";
          },
          [](const I2cFaultStep &) { return std::string("i2c_fault"); },
          [](const MutexStep &mutex) {
            return "mutex " + std::to_string(mutex.id) + " taken by another domain";
          },
          [](const InstallStep &install) { return "install " + install.protocol; },
          [](const ExpectStep &expect) { return "expect " + expect.text; },
      },
      step.action);
}

// "record form=rmw addr=0x04070000", "pool_outstanding=1".
std::string Compact(const ExpectStep &expect) {
  std::string text = expect.poolOutstanding
                         ? "pool_outstanding=" + std::to_string(*expect.poolOutstanding)
                         : expect.kind;
  for (auto it = expect.fields.begin(); it != expect.fields.end(); ++it) {
    text += " " + it.key() + "=" +
            (it.value().is_string() ? it.value().get<std::string>() : it.value().dump());
  }
  if (expect.times) {
    text += " times=" + std::to_string(*expect.times);
  }
  return text;
}

} // namespace

ScenarioRunner::ScenarioRunner(Board &board, Log log)
    : board_(board), log_(std::move(log)), expectations_(board.trace()) {}

int ScenarioRunner::Run(const std::vector<Step> &steps) {
  RunSteps(steps, false);
  board_.End();
  if (failed_) {
    return 1;
  }
  const std::vector<std::string> faults = expectations_.UnexpectedFaults();
  if (!faults.empty()) {
    failure_ = "the run reported " + std::to_string(faults.size()) +
               " fault event(s) that no expect step names:";
    for (const auto &fault : faults) {
      failure_ += "\n  " + fault;
    }
    return 1;
  }
  return 0;
}

void ScenarioRunner::RunSteps(const std::vector<Step> &steps, bool nested) {
  for (const Step &step : steps) {
    if (failed_) {
      return;
    }
    RunStep(step, nested);
  }
}

void ScenarioRunner::Fail(const Step &step, const std::string &what) {
  failed_ = true;
  failure_ = step.path + ": expectation not met: " + std::get<ExpectStep>(step.action).text +
             "\n  " + what;
}

void ScenarioRunner::RunStep(const Step &step, bool nested) {
  const bool isExpect = std::holds_alternative<ExpectStep>(step.action);
  if (log_ && !isExpect) {
    log_("-- " + step.path + ": " + Describe(step) +
         (step.note.empty() ? "" : "  (" + step.note + ")"));
  }
  // A halted processor runs nothing more; what it left can still be checked.
  if (board_.halted() && !isExpect) {
    if (log_) {
      log_("   skipped: the processor has halted");
    }
    return;
  }
  std::visit(
      Overloaded{
          [&](const BootStep &) { board_.Boot(); },
          [&](const EcCommandStep &command) {
            if (command.block) {
              board_.BlockWrite(command.blockAddress, command.blockData);
            } else {
              board_.EcCommand(command.code, command.input, command.output);
            }
          },
          [&](const ExitBootServicesStep &exit) {
            board_.ExitBootServices([&] { RunSteps(exit.during, true); }, exit.place);
          },
          [&](const EcScriptStep &script) { board_.ScriptEc(script.answers); },
          [&](const I2cFaultStep &fault) { board_.InjectI2cFault(fault.fault); },
          [&](const MutexStep &mutex) {
            board_.MutexTakenByOtherDomain(mutex.id, mutex.value, mutex.releaseAfter);
          },
          [&](const InstallStep &install) { board_.InstallPlatformProtocol(install.protocol); },
          [&](const ExpectStep &expect) {
            std::string failure;
            if (!expectations_.Check(expect, board_.firmware().PoolOutstanding(), failure)) {
              Fail(step, failure);
            } else if (log_) {
              log_("   ok  " + step.path + ": expect " + Compact(expect) +
                   (step.note.empty() ? "" : "  (" + step.note + ")"));
            }
          },
      },
      step.action);
  // The board's checks belong to the steps of the scenario itself; those of
  // a notification are checked with the step that signalled it.
  if (!isExpect && !nested) {
    board_.AfterStep();
  }
  if (!isExpect) {
    expectations_.StepRan();
  }
}

} // namespace vb
