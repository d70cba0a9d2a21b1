// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Scenario/ScenarioRunner.h"

#include "Core/Hex.h"
#include "Devices/EmbeddedController.h"
#include "Firmware/FirmwareCore.h"

#include <algorithm>

namespace vb {

namespace {

// Combines the lambdas passed to it into one visitor whose call operators are all of theirs, so
// std::visit calls the lambda whose parameter matches the alternative the variant holds; every
// alternative needs a lambda or the visit does not compile.
template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
// Spelled out for compilers without aggregate deduction (clang 14).
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

// Builds the one-line summary of a step that the log prints after the step's path, e.g. "boot" or
// "install mmio_record"; each lambda returns std::string so that every branch of the visit has the
// same type.
std::string Describe(const Step &step) {
  return std::visit(
      Overloaded{
          [](const BootStep &) { return std::string("boot"); },
          [](const EcCommandStep &command) {
            // The block part is added only for a block write: a step with 3 bytes of blockData
            // reads "ec_command <code> block of 3 bytes at <address>".
            return "ec_command " + Hex(command.code, 4) +
                   (command.block ? " block of " + std::to_string(command.blockData.size()) +
                                        " bytes at " + Hex(command.blockAddress)
                                  : "");
          },
          [](const ExitBootServicesStep &exit) {
            // A step with no `during` steps prints just "exit_boot_services"; otherwise the count
            // and the notification's TPL follow, plus a note when it was registered before the
            // driver.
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
          [](const StallStep &step) {
            const ProcessorStall &stall = step.stall;
            // Integer division by kMicrosecond, so any part of a microsecond is dropped: a length
            // of 2500 microseconds prints "stall 2500 us".
            const std::string length =
                "stall " + std::to_string(stall.length / kMicrosecond) + " us";
            // For an access stall, count is the index of the register access it precedes; for the
            // other triggers it is the occurrence, shown only when past the first.
            if (stall.trigger == ProcessorStall::Trigger::Access) {
              return length + " before register access " + std::to_string(stall.count) +
                     " of the next command";
            }
            return length + " in the next command, when " + StallTriggerName(stall.trigger) +
                   (stall.count > 1 ? " (occurrence " + std::to_string(stall.count) + ")" : "");
          },
          [](const MutexStep &mutex) {
            return "mutex " + std::to_string(mutex.id) + " taken by another domain";
          },
          [](const InstallStep &install) { return "install " + install.protocol; },
          [](const StartImageStep &start) {
            // The command line is appended whenever one was given, so an empty one still adds ":
            // ".
            return "start_image " + start.image +
                   (start.commandLine ? ": " + *start.commandLine : std::string());
          },
          [](const ExpectStep &expect) { return "expect " + expect.text; },
      },
      step.action);
}

// A value as written for people on one line: a string bare unless it holds a
// line end or another control character, which JSON escapes show.
std::string OneLine(const Event &value) {
  // Numbers, booleans, null and structures print as their JSON text; only strings can print bare.
  if (!value.is_string()) {
    return value.dump();
  }
  const std::string &text = value.get_ref<const std::string &>();
  // Plain means no byte below 0x20; the cast to unsigned char keeps UTF-8 bytes (0x80 and up)
  // counted as plain. So "a\nb" prints dumped, quotes and escape included, while "abc" prints
  // bare.
  const bool plain = std::none_of(text.begin(), text.end(),
                                  [](char c) { return static_cast<unsigned char>(c) < 0x20; });
  return plain ? text : value.dump();
}

// "record form=rmw addr=0x04070000", "pool_outstanding=1", "ec".
std::string Compact(const ExpectStep &expect) {
  // The head is chosen in order: pool_outstanding, then ec, then the event kind. The first two
  // forms carry no fields or patterns, because Expect returns for them before reading any.
  std::string text = expect.poolOutstanding
                         ? "pool_outstanding=" + std::to_string(*expect.poolOutstanding)
                         : (expect.ec ? "ec state" : expect.kind);
  for (auto it = expect.fields.begin(); it != expect.fields.end(); ++it) {
    text += " " + it.key() + "=" + OneLine(it.value());
  }
  for (const TextPattern &pattern : expect.patterns) {
    text += std::string(pattern.regex ? " matches=" : " contains=") + OneLine(pattern.text);
  }
  if (expect.times) {
    text += " times=" + std::to_string(*expect.times);
  }
  return text;
}

} // namespace

// expectations_ reads the board's trace; because it is declared after board_ and log_, those are
// already set when it is built.
ScenarioRunner::ScenarioRunner(Board &board, Log log, uint64_t maxBusTransactions)
    : board_(board), log_(std::move(log)), expectations_(board.trace()),
      maxBusTransactions_(maxBusTransactions) {}

// End() is called even after a failed expect, so the run's end is recorded. A failed expect is
// reported in preference to unexpected faults, which are looked for only when every expect was
// met.
int ScenarioRunner::Run(const std::vector<Step> &steps) {
  RunSteps(steps, false);
  board_.End();
  if (failed_) {
    return 1;
  }
  const std::vector<std::string> faults = expectations_.UnexpectedFaults();
  if (!faults.empty()) {
    failure_ = "the run reported " + std::to_string(faults.size()) +
               " fault or halted event(s) that no expect step names:";
    for (const auto &fault : faults) {
      failure_ += "\n  " + fault;
    }
    return 1;
  }
  return 0;
}

// failed_ is checked before each step, so a failure inside a notification's nested list also stops
// the outer list once the ExitBootServices step returns.
void ScenarioRunner::RunSteps(const std::vector<Step> &steps, bool nested) {
  for (const Step &step : steps) {
    if (failed_) {
      return;
    }
    RunStep(step, nested);
  }
}

// Only the expect branch of RunStep calls this, so std::get finds an ExpectStep. Later steps are
// skipped, so failure_ keeps this first reason.
void ScenarioRunner::Fail(const Step &step, const std::string &what) {
  failed_ = true;
  failure_ = step.path + ": expectation not met: " + std::get<ExpectStep>(step.action).text +
             "\n  " + what;
}

void ScenarioRunner::RunStep(const Step &step, bool nested) {
  // An expect step is not announced before it runs; it is logged only once it is met, with its
  // compact form.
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
  // Dispatches on the step's kind; each lambda forwards the parsed fields to the matching Board
  // operation.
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
            // The `during` steps are handed to the board as a callback and run with nested set, so
            // they settle rather than get the board's per-step checks.
            board_.ExitBootServices([&] { RunSteps(exit.during, true); }, exit.place);
          },
          [&](const EcScriptStep &script) { board_.ScriptEc(script.answers); },
          [&](const I2cFaultStep &fault) { board_.InjectI2cFault(fault.fault); },
          [&](const StallStep &stall) { board_.StallNextCommand(stall.stall); },
          [&](const MutexStep &mutex) {
            board_.MutexTakenByOtherDomain(mutex.id, mutex.value, mutex.releaseAfter);
          },
          [&](const InstallStep &install) { board_.InstallPlatformProtocol(install.protocol); },
          [&](const StartImageStep &start) { board_.StartImage(start.image, start.commandLine); },
          [&](const ExpectStep &expect) {
            std::string failure;
            // A snapshot for the check: the firmware's outstanding pool count always, and the EC's
            // state only when the expect asks for it (an empty Event otherwise).
            const BoardView view{board_.firmware().PoolOutstanding(),
                                 expect.ec ? board_.ec().State() : Event()};
            // Check writes its reason into `failure` when it returns false.
            if (!expectations_.Check(expect, view, failure)) {
              Fail(step, failure);
            } else if (log_) {
              log_("   ok  " + step.path + ": expect " + Compact(expect) +
                   (step.note.empty() ? "" : "  (" + step.note + ")"));
            }
          },
      },
      step.action);
  // The board's checks belong to the steps of the scenario itself; those of
  // a notification are checked with the step that signalled it. Each step's
  // bus traffic and console text end within it all the same.
  if (!isExpect) {
    if (nested) {
      board_.Settle();
    } else {
      board_.AfterStep();
    }
  }
  if (!isExpect) {
    // Only non-expect steps count as steps run, nested ones included.
    expectations_.StepRan();
    // A short scenario can ask for hours of work (a block write of every
    // region, a hundred retries, again and again): a run has a bound.
    if (!failed_ && board_.BusTransactions() > maxBusTransactions_) {
      failed_ = true;
      failure_ = step.path + ": the run stopped: more than " + std::to_string(maxBusTransactions_) +
                 " I2C transactions, the most one run makes (split the scenario)";
    }
  }
}

} // namespace vb
