#include "Ecsim/Ecsim.h"

#include "Board/Board.h"
#include "Core/Hex.h"
#include "Ecsim/Report.h"
#include "Scenario/CallerRecords.h"
#include "Scenario/JsonField.h"
#include "Scenario/Scenario.h"
#include "Scenario/ScenarioRunner.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

namespace vb {

namespace {

// The kind of image is the file's: a host build (.so) runs natively, the
// shipped AArch64 image (.efi, its linker map beside it) under emulation.
constexpr const char *kImageHelp =
    "Driver image to run: the host build (default) or the shipped AArch64 .efi, emulated";

// What every command shares: which image, and where the run is written.
struct Outputs {
  std::string image;
  std::string trace; // "-": standard output
  std::string vcd;
  std::string board; // JSON text or @file
  bool mmio = false;
  bool quiet = false;
};

void AddOutputOptions(CLI::App &command, Outputs &outputs, bool board) {
  command.add_option("--trace", outputs.trace, "Write the events as JSON lines ('-': stdout)")
      ->option_text("FILE");
  command.add_flag("--mmio", outputs.mmio, "Add every register access to the trace");
  command.add_option("--vcd", outputs.vcd, "Write the EC bus waveform (scl, sda) as VCD")
      ->option_text("FILE");
  command.add_flag("--quiet", outputs.quiet, "Print nothing for people");
  if (board) {
    command.add_option("--board", outputs.board, "The board object, as JSON text or @file")
        ->option_text("JSON|@FILE");
  }
}

// A board wired to the outputs the user asked for.
class Session {
public:
  Session(const Outputs &outputs, const BoardConfig &config, std::ostream &out, std::ostream &err) {
    if (!outputs.trace.empty() && outputs.trace != "-") {
      traceFile_ = std::make_unique<std::ofstream>(outputs.trace, std::ios::binary);
      if (!*traceFile_) {
        throw ScenarioError("--trace", "cannot write " + outputs.trace);
      }
    }
    if (!outputs.vcd.empty() && !std::ofstream(outputs.vcd)) {
      throw ScenarioError("--vcd", "cannot write " + outputs.vcd);
    }
    if (!outputs.image.empty() && !std::filesystem::is_regular_file(outputs.image)) {
      throw ScenarioError("--image", "no image at " + outputs.image);
    }
    board_ =
        std::make_unique<Board>(config, BoardOptions{outputs.image, outputs.mmio, outputs.vcd});
    std::ostream *trace = outputs.trace == "-" ? &out : traceFile_.get();
    if (trace != nullptr) {
      board_->trace().Listen([trace](const Event &event) { *trace << Trace::Line(event) << "\n"; });
    }
    if (!outputs.quiet) {
      // Standard output stays pure JSON lines when the trace goes there.
      report_ = std::make_unique<Report>(outputs.trace == "-" ? err : out);
      report_->Attach(board_->trace());
    }
  }

  Board &board() { return *board_; }
  Report *report() { return report_.get(); }
  void Note(const std::string &text) {
    if (report_) {
      report_->Note(text);
    }
  }
  void Finish() {
    if (report_) {
      report_->Flush();
    }
    if (traceFile_) {
      traceFile_->flush();
    }
  }

private:
  std::unique_ptr<std::ofstream> traceFile_;
  std::unique_ptr<Board> board_;
  std::unique_ptr<Report> report_;
};

BoardConfig BoardOf(const Outputs &outputs) {
  return outputs.board.empty() ? BoardConfig{} : ParseBoardArgument(outputs.board);
}

int Boot(const Outputs &outputs, std::ostream &out, std::ostream &err) {
  Session session(outputs, BoardOf(outputs), out, err);
  session.board().Boot();
  session.board().AfterStep();
  session.board().End();
  session.Finish();
  return kExitRan;
}

struct CmdArgs {
  std::string code;
  std::string input;
  std::string outputSize;
  std::string address = "0";
};

int Cmd(const CmdArgs &args, const Outputs &outputs, std::ostream &out, std::ostream &err) {
  uint64_t code = 0;
  if (!ParseNumberText(args.code, code) || code > 0xFFFFFFFF) {
    throw ScenarioError("CODE",
                        "expected a command code such as 0x3E01, got \"" + args.code + "\"");
  }
  std::optional<std::vector<uint8_t>> input;
  if (!args.input.empty()) {
    input.emplace();
    if (!ParseHexBytes(args.input, *input)) {
      throw ScenarioError("--input",
                          "expected hex bytes such as \"0C01\", got \"" + args.input + "\"");
    }
  }
  const auto command = static_cast<uint32_t>(code);
  const size_t inputNeeded = InputRecordSize(command);
  if (command != kBlockWriteCode && input && input->size() < inputNeeded) {
    throw ScenarioError("--input", "command " + Hex(command, 4) + " reads " +
                                       std::to_string(inputNeeded) + " input bytes, got " +
                                       std::to_string(input->size()));
  }
  std::optional<std::vector<uint8_t>> output;
  size_t outputSize = OutputRecordSize(command);
  if (!args.outputSize.empty()) {
    uint64_t size = 0;
    if (!ParseNumberText(args.outputSize, size) || size > (1u << 20)) {
      throw ScenarioError("--output-size",
                          "expected a size in bytes, got \"" + args.outputSize + "\"");
    }
    if (size < outputSize) {
      throw ScenarioError("--output-size", "command " + Hex(command, 4) + " writes " +
                                               std::to_string(outputSize) +
                                               " bytes; expected at least that many");
    }
    outputSize = size;
  }
  if (outputSize > 0) {
    output = std::vector<uint8_t>(outputSize, 0);
  }
  uint64_t address = 0;
  if (!ParseNumberText(args.address, address) || address > 0xFFFFFFFF) {
    throw ScenarioError("--address", "expected an EC address such as 0x00020100");
  }

  Session session(outputs, BoardOf(outputs), out, err);
  session.board().Boot();
  session.board().AfterStep();
  if (!session.board().halted()) {
    if (command == kBlockWriteCode) {
      session.board().BlockWrite(static_cast<uint32_t>(address), input.value_or(BlockPattern(0)));
    } else {
      session.board().EcCommand(command, input, output);
    }
    session.board().AfterStep();
  }
  session.board().End();
  session.Finish();
  return kExitRan;
}

int Run(const std::string &path, const Outputs &outputs, std::ostream &out, std::ostream &err) {
  // Everything is read and checked before the board powers on.
  const Scenario scenario = LoadScenario(path);
  Session session(outputs, scenario.board, out, err);
  if (!scenario.description.empty()) {
    session.Note(scenario.description);
  }
  ScenarioRunner runner(session.board(), [&](const std::string &line) { session.Note(line); });
  const int status = runner.Run(scenario.steps);
  session.Finish();
  if (status != kExitRan) {
    err << path << ": " << runner.failure() << "\n";
    return kExitExpectFailed;
  }
  if (!outputs.quiet) {
    (outputs.trace == "-" ? err : out) << path << ": every expectation met\n";
  }
  return kExitRan;
}

} // namespace

int EcsimMain(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
  CLI::App app{"The virtual board: boots EcPlatformDxe, runs EC commands and scenarios, and "
               "shows what happened.",
               "ecsim"};
  app.require_subcommand(1);
  // Common to every command, given before or after its name.
  std::string image;
  app.add_option("--image", image, kImageHelp)->option_text("FILE");

  CLI::App *demo = app.add_subcommand("demo", "A short tour: start-up and a few EC commands");

  Outputs bootOutputs;
  CLI::App *boot = app.add_subcommand("boot", "Power on and show the console, the recorded "
                                              "writes and where the protocol was installed");
  AddOutputOptions(*boot, bootOutputs, true);

  Outputs cmdOutputs;
  CmdArgs cmdArgs;
  CLI::App *cmd = app.add_subcommand("cmd", "Power on, run one EC command, show its result");
  cmd->add_option("CODE", cmdArgs.code, "Command code, such as 0x3E01")->required();
  cmd->add_option("--input", cmdArgs.input,
                  "Input record as hex bytes (for 0x3E10: the data to write)")
      ->option_text("HEX");
  cmd->add_option("--output-size", cmdArgs.outputSize,
                  "Bytes of output buffer (default: the command's own size)")
      ->option_text("N");
  cmd->add_option("--address", cmdArgs.address, "0x3E10 only: the EC address to write at")
      ->option_text("A");
  AddOutputOptions(*cmd, cmdOutputs, true);

  Outputs runOutputs;
  std::string scenarioPath;
  CLI::App *run = app.add_subcommand("run", "Run a scenario file (exit 1 if an expect fails)");
  run->add_option("SCENARIO", scenarioPath, "Scenario file (.json)")->required();
  AddOutputOptions(*run, runOutputs, false);

  for (CLI::App *command : {demo, boot, cmd, run}) {
    command->add_option("--image", image, kImageHelp)->option_text("FILE");
  }

  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError &error) {
    const int code = app.exit(error, out, err);
    return code == 0 ? kExitRan : kExitBadInput;
  }
  bootOutputs.image = cmdOutputs.image = runOutputs.image = image;

  try {
    if (*demo) {
      return RunDemo(image, out);
    }
    if (*boot) {
      return Boot(bootOutputs, out, err);
    }
    if (*cmd) {
      return Cmd(cmdArgs, cmdOutputs, out, err);
    }
    return Run(scenarioPath, runOutputs, out, err);
  } catch (const ScenarioError &error) {
    err << "ecsim: " << error.what() << "\n";
    return kExitBadInput;
  } catch (const std::exception &error) {
    err << "ecsim: " << error.what() << "\n";
    return kExitBadInput;
  }
}

} // namespace vb
