// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Ecsim/Ecsim.h"

#include "Ecsim/Session.h"
#include "Ecsim/Suite.h"
#include "Scenario/CallerRecords.h"
#include "Scenario/JsonField.h"
#include "Scenario/Scenario.h"
#include "Scenario/ScenarioParsing.h"
#include "Scenario/ScenarioRunner.h"

#include "Core/InputFile.h"
#include "Ecsim/RunFiles.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>

namespace vb {

namespace {

// What every command takes, before or after the command's name. The kind of
// image is the file's: a host build (.so) runs natively, the shipped AArch64
// image (.efi, its linker map beside it) under emulation.
void AddCommonOptions(CLI::App &command, CommonOptions &common) {
  // The same common.image is bound on the app and on each subcommand, so --image works before or
  // after the command name. EcsimMain rejects giving it in both places.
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
  // "{all}" gives the flag the value "all" when it is given without =VALUE.
  command.add_flag("--mmio{all}", outputs.mmio,
                   "Add register accesses to the trace: every one, or with =DEVICE (such as "
                   "i2c6) or =FIRST-LAST those of a device or an address range; repeatable");
  command
      .add_option("--vcd", outputs.vcd, "Write the EC bus waveform (scl, sda) as VCD ('-': stdout)")
      ->option_text("FILE");
  command.add_flag("--quiet", outputs.quiet, "Print nothing for people");
  // Only when `board` is true (boot, cmd and tool, not run) is --board offered.
  if (board) {
    command.add_option("--board", outputs.board, "The board object, as JSON text or @file")
        ->option_text("JSON|@FILE");
  }
}

BoardConfig BoardOf(const OutputOptions &outputs, std::istream &in) {
  // An empty --board means the default board. Otherwise ParseBoardArgument may read `in` for "@-".
  return outputs.board.empty() ? BoardConfig{} : ParseBoardArgument(outputs.board, in);
}

// Runs `steps` on a board wired to the outputs: what boot and cmd share with
// a scenario, faults and a halted processor failing the run included. Every
// input is read and checked before an output is opened.
int RunSteps(const std::vector<Step> &steps, const CommonOptions &common,
             const OutputOptions &outputs, std::istream &in, std::ostream &out, std::ostream &err) {
  // The image inputs come first; the first one's path is handed to ApplicationInputs.
  std::vector<NamedPath> inputs = ImageInputs(common);
  for (NamedPath &application : ApplicationInputs(steps, inputs.front().path)) {
    inputs.push_back(std::move(application));
  }
  // The board file is listed as an input so that CheckOutputPaths sees it too.
  if (outputs.board.starts_with("@")) {
    inputs.push_back({"the board file", outputs.board.substr(1)});
  }
  // The board is parsed before any output is opened, so a bad board fails with nothing written.
  const BoardConfig config = BoardOf(outputs, in);
  if (!outputs.mmio.empty() && outputs.trace.empty()) {
    throw ScenarioError("--mmio", "adds register accesses to the trace; give --trace FILE too");
  }
  // Both output paths are checked against every input before the Session opens anything.
  CheckOutputPaths({{"--trace", outputs.trace}, {"--vcd", outputs.vcd}}, inputs);
  Session session(common, outputs, config, out, err);
  ScenarioRunner runner(session.board());
  const int status = runner.Run(steps);
  // Finish runs whether the steps passed or failed, before the failure message is printed.
  session.Finish();
  if (status != kExitRan) {
    err << "ecsim: " << runner.failure() << "\n";
    // Any runner status other than kExitRan becomes exit status 1.
    return kExitExpectFailed;
  }
  return kExitRan;
}

// `--mmio i2c6`, with a space, would make i2c6 an argument of its own (a
// scenario, a command code): its values follow an equals sign.
void CheckMmioValues(const std::vector<std::string> &args) {
  // A default board serves only to list device names that --mmio could take.
  Board board(BoardConfig{});
  const std::vector<std::string> devices = board.machine().DeviceNames();
  // Each argument is paired with the one after it; the last has none.
  for (size_t i = 0; i + 1 < args.size(); i++) {
    const std::string &next = args[i + 1];
    const size_t dash = next.find('-');
    uint64_t first = 0, last = 0;
    // The next argument looks like an --mmio value if it is "all", a device name, or FIRST-LAST
    // with both numbers parsing. "--mmio i2c6" throws unless a regular file named i2c6 exists.
    const bool value = next == "all" ||
                       std::find(devices.begin(), devices.end(), next) != devices.end() ||
                       (dash != std::string::npos && ParseNumberText(next.substr(0, dash), first) &&
                        ParseNumberText(next.substr(dash + 1), last));
    if (args[i] == "--mmio" && value && !IsRegularFile(next)) {
      throw ScenarioError("--mmio", "takes its value after an equals sign: --mmio=" + next +
                                        " (with a space, " + next + " is an argument of its own)");
    }
  }
}

Step StepOf(const std::string &path, decltype(Step::action) action) {
  Step step;
  step.path = path;
  step.action = std::move(action);
  return step;
}

int Boot(const CommonOptions &common, const OutputOptions &outputs, std::istream &in,
         std::ostream &out, std::ostream &err) {
  return RunSteps({StepOf("boot", BootStep{})}, common, outputs, in, out, err);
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
  // The command-line text is wrapped as a JSON string so that JsonField reads it as it reads a
  // scenario field.
  const Json codeText = args.code;
  const JsonField code(codeText, "CODE");
  // The code must lie within 0 to 0xFFFFFFFF.
  const bool blockWrite = code.Unsigned(0, 0xFFFFFFFF) == kBlockWriteCode;
  // A size here, in decimal or hex; in a scenario, "40" would be bytes.
  uint64_t size = 0;
  if (args.outputSize && !ParseNumberText(*args.outputSize, size)) {
    throw ScenarioError("--output-size", "expected a number of bytes, such as 40 or 0x28, got \"" +
                                             *args.outputSize + "\"");
  }
  const Json inputText = args.input.value_or("");
  const Json outputSize = size;
  const Json addressText = args.address.value_or("0");
  // A zero length, used as the block length when no data is given.
  const Json noData = 0;
  const JsonField input(inputText, "--input"), output(outputSize, "--output-size");
  const JsonField address(addressText, "--address"), length(noData, "--input");
  EcCommandFields fields;
  if (args.outputSize) {
    // Left null unless --output-size was given.
    fields.output = &output;
  }
  // A block write always takes the address, which defaults to "0". The data comes from --input, or
  // is a zero length without it.
  if (blockWrite) {
    fields.block = &address;
    fields.blockAddress = &address;
    if (args.input) {
      fields.blockData = &input;
    } else {
      fields.blockLength = &length;
    }
  } else {
    // Other commands get block fields only when --address is given.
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
        std::istream &in, std::ostream &out, std::ostream &err) {
  const EcCommandStep command = CommandOf(args);
  return RunSteps({StepOf("boot", BootStep{}), StepOf("cmd", command)}, common, outputs, in, out,
                  err);
}

// `ecsim tool ARGS...`: power on, then EcTool started with the command line
// "EcTool ARGS..." in its load options, as the Shell would start it.
int Tool(const std::string &tool, const std::vector<std::string> &toolArgs,
         const CommonOptions &common, const OutputOptions &outputs, std::istream &in,
         std::ostream &out, std::ostream &err) {
  // Arguments are joined with single spaces, without quoting.
  std::string commandLine = "EcTool";
  for (const std::string &arg : toolArgs) {
    commandLine += " " + arg;
  }
  return RunSteps({StepOf("boot", BootStep{}), StepOf("tool", StartImageStep{tool, commandLine})},
                  common, outputs, in, out, err);
}

} // namespace

int EcsimMain(const std::vector<std::string> &args, std::istream &in, std::ostream &out,
              std::ostream &err) {
  CLI::App app{"The virtual board: boots EcPlatformDxe, runs EC commands and scenarios, and "
               "shows what happened.",
               "ecsim"};
  // Exactly one command must be given.
  app.require_subcommand(1);
  app.set_version_flag("--version", "ecsim " EC_PACKAGE_VERSION);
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
  // Plain strings for now: count() tells after parsing whether each was given, and only then is it
  // copied into an optional.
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
  run->add_option("SCENARIO", runOptions.scenarios, "Scenario files (.json; '-': stdin)")
      ->required();
  run->add_option("--junit", runOptions.junit, "Write the results as JUnit XML ('-': stdout)")
      ->option_text("FILE");
  AddCommonOptions(*run, common);
  AddOutputOptions(*run, runOutputs, false);

  std::string helpTopic;
  CLI::App *help = app.add_subcommand("help", "What ecsim does, or what COMMAND takes");
  help->add_option("COMMAND", helpTopic, "A command: demo, boot, cmd, tool, run");

  // CLI11's parse of a vector takes the arguments in reverse order.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    // Runs before parsing so that "--mmio i2c6" gets this message instead of a parse error.
    CheckMmioValues(args);
    app.parse(reversed);
    if (*help) {
      CLI::App *topic = &app;
      // The command whose name matches the topic wins; an empty topic leaves the app's own help.
      for (CLI::App *command : {demo, boot, cmd, toolCommand, run}) {
        topic = command->get_name() == helpTopic ? command : topic;
      }
      if (topic == &app && !helpTopic.empty()) {
        throw ScenarioError("help",
                            "no command " + helpTopic + "; expected demo, boot, cmd, tool or run");
      }
      // A command's help is headed "ecsim TOPIC".
      out << topic->get_formatter()->make_help(topic, topic == &app ? "" : "ecsim " + helpTopic,
                                               CLI::AppFormatMode::Normal);
      return kExitRan;
    }
    // Before and after the command name: one option, given once.
    for (const CLI::App *command : {demo, boot, cmd, toolCommand, run}) {
      // Counts --image on the app and on the chosen command together.
      if (*command && app.count("--image") + command->count("--image") > 1) {
        throw ScenarioError("--image", "given twice; give one driver image");
      }
    }
  } catch (const CLI::ParseError &error) {
    // app.exit prints the help, version or error. A code of 0 (help or version) is exit 0; any
    // other is 2.
    const int code = app.exit(error, out, err);
    return code == 0 ? kExitRan : kExitBadInput;
  } catch (const std::exception &error) {
    err << "ecsim: " << error.what() << "\n";
    return kExitBadInput;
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
      // The result is not kept; the demo gets its image path from common.image.
      ImageInputs(common);
      status = RunDemo(common.image, out);
    } else if (*boot) {
      status = Boot(common, bootOutputs, in, out, err);
    } else if (*cmd) {
      status = Cmd(cmdArgs, common, cmdOutputs, in, out, err);
    } else if (*toolCommand) {
      status = Tool(tool, toolArgs, common, toolOutputs, in, out, err);
    } else {
      // Only run is left: a command is required and help has already returned.
      status = RunScenarios(runOptions, common, runOutputs, in, out, err);
    }
  } catch (const std::exception &error) {
    err << "ecsim: " << error.what() << "\n";
    return kExitBadInput;
  }
  // What was printed for people is output too: nothing is lost silently.
  out.flush();
  // The flush is checked, so a failed write to standard output gives 2 even after a successful
  // run.
  if (!out) {
    err << "ecsim: writing standard output failed\n";
    return kExitBadInput;
  }
  return status;
}

int EcsimMain(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
  // std::cin is what "-" reads.
  return EcsimMain(args, std::cin, out, err);
}

} // namespace vb
