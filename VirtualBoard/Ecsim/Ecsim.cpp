// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Ecsim/Ecsim.h"

#include "Ecsim/Session.h"
#include "Ecsim/Suite.h"
#include "Scenario/CallerRecords.h"
#include "Scenario/JsonField.h"
#include "Scenario/Scenario.h"
#include "Scenario/ScenarioParsing.h"
#include "Scenario/ScenarioRunner.h"

#include <CLI/CLI.hpp>

namespace vb {

namespace {

// What every command takes, before or after the command's name. The kind of
// image is the file's: a host build (.so) runs natively, the shipped AArch64
// image (.efi, its linker map beside it) under emulation.
void AddCommonOptions(CLI::App &command, CommonOptions &common) {
  command
      .add_option("--image", common.image,
                  "Driver image to run: the host build (default) or the shipped AArch64 .efi, "
                  "emulated")
      ->option_text("FILE");
  command.add_flag("--counter-delay", common.counterDelay,
                   "The emulated image runs its own delay loop on the counter; by default the "
                   "board serves its delays exactly, as the host build's timer library asks it "
                   "to (a host image's delays are as it was built)");
}

void AddOutputOptions(CLI::App &command, OutputOptions &outputs, bool board) {
  command.add_option("--trace", outputs.trace, "Write the events as JSON lines ('-': stdout)")
      ->option_text("FILE");
  command.add_flag("--mmio{all}", outputs.mmio,
                   "Add register accesses to the trace: every one, or with =DEVICE (such as "
                   "i2c6) or =FIRST-LAST those of a device or an address range; repeatable");
  command
      .add_option("--vcd", outputs.vcd, "Write the EC bus waveform (scl, sda) as VCD ('-': stdout)")
      ->option_text("FILE");
  command.add_flag("--quiet", outputs.quiet, "Print nothing for people");
  if (board) {
    command.add_option("--board", outputs.board, "The board object, as JSON text or @file")
        ->option_text("JSON|@FILE");
  }
}

BoardConfig BoardOf(const OutputOptions &outputs) {
  return outputs.board.empty() ? BoardConfig{} : ParseBoardArgument(outputs.board);
}

std::vector<NamedPath> Inputs(const CommonOptions &common, const OutputOptions &outputs) {
  return {{"the image", common.image},
          {"the board file", outputs.board.starts_with("@") ? outputs.board.substr(1) : ""}};
}

// Runs `steps` on a board wired to the outputs: what boot and cmd share with
// a scenario, faults and a halted processor failing the run included.
int RunSteps(const BoardConfig &config, const std::vector<Step> &steps, const CommonOptions &common,
             const OutputOptions &outputs, std::ostream &out, std::ostream &err) {
  CheckOutputPaths({{"--trace", outputs.trace}, {"--vcd", outputs.vcd}}, Inputs(common, outputs));
  Session session(common, outputs, config, out, err);
  ScenarioRunner runner(session.board());
  const int status = runner.Run(steps);
  session.Finish();
  if (status != kExitRan) {
    err << "ecsim: " << runner.failure() << "\n";
    return kExitExpectFailed;
  }
  return kExitRan;
}

Step StepOf(const std::string &path, decltype(Step::action) action) {
  Step step;
  step.path = path;
  step.action = std::move(action);
  return step;
}

int Boot(const CommonOptions &common, const OutputOptions &outputs, std::ostream &out,
         std::ostream &err) {
  return RunSteps(BoardOf(outputs), {StepOf("boot", BootStep{})}, common, outputs, out, err);
}

// `ecsim cmd`'s arguments, each as given (nullopt: not given).
struct CmdArgs {
  std::string code;
  std::optional<std::string> input;
  std::optional<std::string> outputSize;
  std::optional<std::string> address;
};

// The command as a scenario's `ec_command` step, read by the same parser:
// numbers, bytes and buffer sizes take the same forms in both.
EcCommandStep CommandOf(const CmdArgs &args) {
  using Json = nlohmann::ordered_json;
  const Json codeText = args.code;
  const JsonField code(codeText, "CODE");
  const bool blockWrite = code.Unsigned(0, 0xFFFFFFFF) == kBlockWriteCode;
  // A size in decimal is a number here; in a scenario, "40" would be bytes.
  uint64_t size = 0;
  const Json inputText = args.input.value_or("");
  const Json outputSize = args.outputSize && ParseNumberText(*args.outputSize, size)
                              ? Json(size)
                              : Json(args.outputSize.value_or(""));
  const Json addressText = args.address.value_or("0");
  const Json noData = 0;
  const JsonField input(inputText, "--input"), output(outputSize, "--output-size");
  const JsonField address(addressText, "--address"), length(noData, "--input");
  EcCommandFields fields;
  if (args.outputSize) {
    fields.output = &output;
  }
  if (blockWrite) {
    fields.block = &address;
    fields.blockAddress = &address;
    if (args.input) {
      fields.blockData = &input;
    } else {
      fields.blockLength = &length;
    }
  } else {
    if (args.address) {
      fields.block = &address;
      fields.blockAddress = &address;
      fields.blockLength = &length;
    }
    if (args.input) {
      fields.input = &input;
    }
  }
  return ParseEcCommand(code, fields);
}

int Cmd(const CmdArgs &args, const CommonOptions &common, const OutputOptions &outputs,
        std::ostream &out, std::ostream &err) {
  const EcCommandStep command = CommandOf(args);
  return RunSteps(BoardOf(outputs), {StepOf("boot", BootStep{}), StepOf("cmd", command)}, common,
                  outputs, out, err);
}

// `ecsim tool ARGS...`: power on, then EcTool started with the command line
// "EcTool ARGS..." in its load options, as the Shell would start it.
int Tool(const std::string &tool, const std::vector<std::string> &toolArgs,
         const CommonOptions &common, const OutputOptions &outputs, std::ostream &out,
         std::ostream &err) {
  std::string commandLine = "EcTool";
  for (const std::string &arg : toolArgs) {
    commandLine += " " + arg;
  }
  return RunSteps(BoardOf(outputs),
                  {StepOf("boot", BootStep{}), StepOf("tool", StartImageStep{tool, commandLine})},
                  common, outputs, out, err);
}

} // namespace

int EcsimMain(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
  CLI::App app{"The virtual board: boots EcPlatformDxe, runs EC commands and scenarios, and "
               "shows what happened.",
               "ecsim"};
  app.require_subcommand(1);
  // Only one command runs: they share what they have in common.
  CommonOptions common;
  AddCommonOptions(app, common);

  CLI::App *demo = app.add_subcommand("demo", "A short tour: start-up and a few EC commands");
  AddCommonOptions(*demo, common);

  OutputOptions bootOutputs;
  CLI::App *boot = app.add_subcommand("boot", "Power on and show the console, the recorded "
                                              "writes and where the protocol was installed");
  AddCommonOptions(*boot, common);
  AddOutputOptions(*boot, bootOutputs, true);

  OutputOptions cmdOutputs;
  CmdArgs cmdArgs;
  std::string input, outputSize, address;
  CLI::App *cmd = app.add_subcommand(
      "cmd", "Power on, run one EC command, show its result (exit 0 whatever its status; 1 when "
             "a firmware rule was broken or the processor halted)");
  cmd->add_option("CODE", cmdArgs.code, "Command code, such as 0x3E01")->required();
  cmd->add_option("--input", input, "Input record as hex bytes (for 0x3E10: the data to write)")
      ->option_text("HEX");
  cmd->add_option("--output-size", outputSize,
                  "Bytes of output buffer (default: the command's own size)")
      ->option_text("N");
  cmd->add_option("--address", address, "0x3E10 only: the EC address to write at")
      ->option_text("A");
  AddCommonOptions(*cmd, common);
  AddOutputOptions(*cmd, cmdOutputs, true);

  OutputOptions toolOutputs;
  std::vector<std::string> toolArgs;
  std::string tool = "EcTool";
  CLI::App *toolCommand = app.add_subcommand(
      "tool", "Power on, then run EcTool with ARGS as the Shell would (ecsim tool gpio get 12); "
              "exit 0 whatever its status, 1 when a firmware rule was broken or the processor "
              "halted");
  toolCommand->add_option("ARGS", toolArgs, "EcTool's arguments (ecsim tool help lists them)");
  toolCommand
      ->add_option("--tool", tool,
                   "The tool's image (default: EcTool of the driver image's kind beside it)")
      ->option_text("FILE");
  AddCommonOptions(*toolCommand, common);
  AddOutputOptions(*toolCommand, toolOutputs, true);

  OutputOptions runOutputs;
  RunOptions runOptions;
  CLI::App *run = app.add_subcommand(
      "run",
      "Run a scenario, told step by step, or several as a suite (exit 1 if an expect fails)");
  run->add_option("SCENARIO", runOptions.scenarios, "Scenario files (.json)")->required();
  run->add_option("--junit", runOptions.junit, "Write the results as JUnit XML ('-': stdout)")
      ->option_text("FILE");
  AddCommonOptions(*run, common);
  AddOutputOptions(*run, runOutputs, false);

  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError &error) {
    const int code = app.exit(error, out, err);
    return code == 0 ? kExitRan : kExitBadInput;
  }
  if (cmd->count("--input") > 0) {
    cmdArgs.input = input;
  }
  if (cmd->count("--output-size") > 0) {
    cmdArgs.outputSize = outputSize;
  }
  if (cmd->count("--address") > 0) {
    cmdArgs.address = address;
  }

  int status = kExitBadInput;
  try {
    if (*demo) {
      status = RunDemo(common.image, out);
    } else if (*boot) {
      status = Boot(common, bootOutputs, out, err);
    } else if (*cmd) {
      status = Cmd(cmdArgs, common, cmdOutputs, out, err);
    } else if (*toolCommand) {
      status = Tool(tool, toolArgs, common, toolOutputs, out, err);
    } else {
      status = RunScenarios(runOptions, common, runOutputs, out, err);
    }
  } catch (const std::exception &error) {
    err << "ecsim: " << error.what() << "\n";
    return kExitBadInput;
  }
  // What was printed for people is output too: nothing is lost silently.
  out.flush();
  if (!out) {
    err << "ecsim: writing standard output failed\n";
    return kExitBadInput;
  }
  return status;
}

} // namespace vb
