// Virtual-board speed: virtual time against real time for the workloads a
// firmware engineer runs every day, and host instructions per command from a
// run under callgrind (a figure that does not depend on the machine's load).
//
//   BoardSpeedBench [--out DIR]          every workload, figures to DIR
//   BoardSpeedBench --only NAME [--commands N]
//                                        one workload, nothing written (the
//                                        callgrind runs use this)
#include "BenchReport.h"

#include "Board/Board.h"
#include "Core/Clock.h"
#include "Image/DriverImage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vb {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr Status kSuccess = 0;
constexpr Status kDeviceError = 0x8000000000000007;
constexpr double kAimRatio = 500;

// One call of every command of the table, with the buffers it needs.
struct TableCommand {
  uint32_t code;
  size_t input;  // 0: no input record
  size_t output; // 0: no output buffer
};
constexpr TableCommand kTable[] = {
    {0x0020, 0, 4}, {0x0021, 5, 0},  {0x0025, 4, 0}, {0x0026, 2, 2},  {0x0052, 1, 0},
    {0x0055, 0, 5}, {0x0092, 2, 0},  {0x0093, 1, 2}, {0x0600, 0, 40}, {0x0601, 0, 14},
    {0x3E01, 0, 2}, {0x3E02, 0, 11}, {0x3E03, 0, 3}, {0x3E06, 0, 1},  {0x3E07, 0, 4},
    {0x3E09, 0, 1}, {0x3E0A, 0, 1},  {0x3E0B, 1, 0}, {0x3E0C, 0, 2},  {0x3E0D, 10, 0},
    {0x3E0E, 1, 1}, {0x3E10, 0, 0},  {0x3E19, 1, 0}, {0x3E21, 1, 0},  {0x3FFF, 0, 20},
};
constexpr uint32_t kBlockWriteCode = 0x3E10;
constexpr size_t kBlockChunk = 29;

struct Run {
  uint64_t commands = 0;
  Nanos virtualTime = 0;
  uint64_t registerAccesses = 0; // calls from the driver into the board
  uint64_t counterReads = 0;
  bool ok = true;
};

struct Workload {
  std::string name;
  std::string what;
  std::function<Run(uint64_t count)> run;
  uint64_t count;        // repetitions (boots) or commands
  bool emulated = false; // the shipped image under emulation: beside the aim, not held to it
};

CommandResult Call(Board &board, const TableCommand &command) {
  if (command.code == kBlockWriteCode) {
    return board.BlockWrite(0x00010000, Bytes(kBlockChunk, 0x5A));
  }
  std::optional<Bytes> input;
  if (command.input != 0) {
    input = Bytes(command.input, 0x01);
  }
  std::optional<Bytes> output;
  if (command.output != 0) {
    output = Bytes(command.output);
  }
  return board.EcCommand(command.code, input, output);
}

void NoteActivity(Run &run, const Machine::Activity &before, const Machine::Activity &after) {
  run.registerAccesses += after.registerAccesses - before.registerAccesses;
  run.counterReads += after.counterReads - before.counterReads;
}

// Boots, each on a fresh load of the image or, given `image`, on that image
// put back as it was loaded.
Run Boots(uint64_t boots, DriverImage *image) {
  Run run;
  BoardOptions options;
  options.image = image;
  for (uint64_t n = 0; n < boots; n++) {
    Board board(BoardConfig{}, options);
    run.ok = run.ok && board.Boot() == kSuccess;
    board.AfterStep();
    board.End();
    run.virtualTime += board.machine().clock().Now();
    NoteActivity(run, Machine::Activity{}, board.machine().activity());
  }
  return run;
}

Run HealthyBoots(uint64_t boots) {
  return Boots(boots, nullptr);
}

Run ResetBoots(uint64_t boots, const std::string &path) {
  Machine loader; // the image's machine until the first board binds it
  std::unique_ptr<DriverImage> image = DriverImage::Load(path, loader, ImageSettings{});
  return Boots(boots, image.get());
}

// `commands` calls of `command` on a booted board, each a step of its own;
// `image` "": the host image.
Run OnBootedBoard(uint64_t commands, const std::function<bool(Board &, uint64_t)> &command,
                  const std::string &image = "") {
  BoardOptions options;
  options.imagePath = image;
  Board board(BoardConfig{}, options);
  board.Boot();
  board.AfterStep();
  const Nanos start = board.machine().clock().Now();
  const Machine::Activity before = board.machine().activity();
  Run run;
  for (uint64_t n = 0; n < commands; n++) {
    run.ok = command(board, n) && run.ok;
    board.AfterStep();
  }
  run.commands = commands;
  run.virtualTime = board.machine().clock().Now() - start;
  NoteActivity(run, before, board.machine().activity());
  return run;
}

Run MixedCommands(uint64_t commands, const std::string &image) {
  return OnBootedBoard(
      commands,
      [](Board &board, uint64_t n) {
        return Call(board, kTable[n % std::size(kTable)]).status == kSuccess;
      },
      image);
}

Run GpioGiveUp(uint64_t commands) {
  return OnBootedBoard(commands, [](Board &board, uint64_t) {
    board.ScriptEc(std::vector<EcAnswer>(100, EcAnswer{EcAnswer::Kind::Status, {}, 1}));
    return board.EcCommand(0x0092, Bytes{0x0C, 0x01}, std::nullopt).status == kDeviceError;
  });
}

Run BlockWrite64K(uint64_t commands) {
  Bytes data(0x10000);
  for (size_t i = 0; i < data.size(); i++) {
    data[i] = static_cast<uint8_t>(i * 7);
  }
  return OnBootedBoard(commands, [&data](Board &board, uint64_t) {
    return board.BlockWrite(0x00020000, data).status == kSuccess;
  });
}

std::vector<Workload> Workloads() {
  return {
      {"boot", "20 healthy boots (load, entry, console drained)", HealthyBoots, 20},
      {"boot-reset", "20 healthy boots, the image reset, not reloaded",
       [](uint64_t n) { return ResetBoots(n, DriverImage::DefaultPath()); }, 20},
      {"boot-reset-emulated", "the same, the shipped image emulated",
       [](uint64_t n) { return ResetBoots(n, EC_SHIPPED_IMAGE); }, 20, true},
      {"commands", "1,000 commands mixed across the table",
       [](uint64_t n) { return MixedCommands(n, ""); }, 1000},
      {"commands-emulated", "the same, the shipped image emulated",
       [](uint64_t n) { return MixedCommands(n, EC_SHIPPED_IMAGE); }, 1000, true},
      {"gpio-give-up", "GPIO give-up: 100 refused attempts", GpioGiveUp, 1},
      {"block-64k", "64 KiB block write", BlockWrite64K, 1},
  };
}

double Seconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

// Host instructions that callgrind counts for a run of one workload.
std::optional<uint64_t> Instructions(const std::string &self, const std::string &workload,
                                     uint64_t commands) {
  const std::string command = "valgrind --tool=callgrind --callgrind-out-file=/dev/null " + self +
                              " --only " + workload + " --commands " + std::to_string(commands) +
                              " 2>&1";
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return std::nullopt;
  }
  std::optional<uint64_t> collected;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    const char *found = std::strstr(line, "Collected : ");
    if (found != nullptr) {
      collected = std::stoull(found + std::strlen("Collected : "));
    }
  }
  return pclose(pipe) == 0 ? collected : std::nullopt;
}

// Where a command's host time goes, and what the aim would need.
void Notes(BenchReport &report, const Run &mixed, double commandsPerSecond, uint64_t perCommand) {
  const double commands = static_cast<double>(mixed.commands);
  const double accesses = static_cast<double>(mixed.registerAccesses) / commands;
  const double reads = static_cast<double>(mixed.counterReads) / commands;
  const double perCall = static_cast<double>(perCommand) / (accesses + reads);
  const double virtualPerCommand = static_cast<double>(mixed.virtualTime) / kSecond / commands;
  // Instructions the host runs in the real time that the aim allows a command.
  const double budget =
      virtualPerCommand / kAimRatio * commandsPerSecond * static_cast<double>(perCommand);
  report.Figures()["per_command"] = {{"register_accesses", accesses},
                                     {"counter_reads", reads},
                                     {"instructions_per_call", perCall},
                                     {"instructions_at_aim", budget}};
  report.Line(Format("  per command of the mixed table: %.0f register accesses and %.0f counter "
                     "reads,",
                     accesses, reads));
  report.Line(Format("    each a call from the driver into the board: %.0f host instructions per "
                     "call.",
                     perCall));
  report.Line(Format("  at %.0fx a command (%.2f ms virtual) would have about %.0f host "
                     "instructions:",
                     kAimRatio, virtualPerCommand * 1e3, budget));
  report.Line(Format("    %.2f per call. The driver's polling sets the number of calls (its "
                     "10 us delays",
                     budget / (accesses + reads)));
  report.Line("    take a few hundred counter reads each) and the board's cost model their "
              "virtual time;");
  report.Line("    neither may change for speed, since the trace would change with them.");
}

const char *Argument(int argc, char **argv, const char *name) {
  for (int i = 1; i + 1 < argc; i++) {
    if (std::strcmp(argv[i], name) == 0) {
      return argv[i + 1];
    }
  }
  return nullptr;
}

} // namespace
} // namespace vb

int main(int argc, char **argv) {
  using namespace vb;
  const std::vector<Workload> workloads = Workloads();
  if (const char *only = Argument(argc, argv, "--only")) {
    for (const Workload &workload : workloads) {
      if (workload.name == only) {
        const char *count = Argument(argc, argv, "--commands");
        return workload.run(count != nullptr ? std::stoull(count) : workload.count).ok ? 0 : 1;
      }
    }
    std::cerr << "no workload " << only << '\n';
    return 2;
  }

  BenchReport report("board-speed");
  report.Line("Virtual-board speed (virtual time / real time)");
  report.Line(Format("  %-48s %12s %10s %10s %12s", "workload", "virtual ms", "real ms",
                     "virt/real", "commands/s"));
  bool ok = true;
  Run mixed;
  std::string bootNote;
  double bootVirtual = 0;
  double mixedPerSecond = 0;
  double emulatedPerSecond = 0;
  double worst = -1;
  auto &list = report.Figures()["workloads"];
  for (const Workload &workload : workloads) {
    const auto start = std::chrono::steady_clock::now();
    const Run run = workload.run(workload.count);
    const double real = Seconds(std::chrono::steady_clock::now() - start);
    const double virtualSeconds = static_cast<double>(run.virtualTime) / kSecond;
    const double perSecond = static_cast<double>(run.commands) / real;
    ok = ok && run.ok;
    if (workload.name == "commands") {
      mixed = run;
      mixedPerSecond = perSecond;
    }
    if (workload.name == "commands-emulated") {
      emulatedPerSecond = perSecond;
    }
    if (workload.name == "boot" || workload.name == "boot-reset") {
      const double boots = static_cast<double>(workload.count);
      bootNote += Format("%s%.3f ms", bootNote.empty() ? "" : " and ", real / boots * 1e3);
      bootVirtual = virtualSeconds / boots;
    }
    const double ratio = virtualSeconds / real;
    if (!workload.emulated) {
      worst = worst < 0 ? ratio : std::min(worst, ratio);
    }
    const std::string rate = run.commands == 0 ? "-" : Format("%.1f", perSecond);
    report.Line(Format("  %-48s %12.3f %10.1f %10.3g %12s", workload.what.c_str(),
                       virtualSeconds * 1e3, real * 1e3, virtualSeconds / real, rate.c_str()));
    list.push_back(
        {{"workload", workload.name},
         {"description", workload.what},
         {"ok", run.ok},
         {"repetitions", workload.count},
         {"commands", run.commands},
         {"virtual_s", virtualSeconds},
         {"real_s", real},
         {"virtual_per_real", virtualSeconds / real},
         {"register_accesses", run.registerAccesses},
         {"counter_reads", run.counterReads},
         {"commands_per_real_s",
          run.commands == 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(perSecond)}});
  }

  // What running the very binary that ships costs against the host build.
  report.Line(Format("  real time per command (mixed table): host image %.1f us, shipped image "
                     "emulated %.1f us (%.1f times)",
                     1e6 / mixedPerSecond, 1e6 / emulatedPerSecond,
                     mixedPerSecond / emulatedPerSecond));
  report.Figures()["real_us_per_command"] = {{"host_image", 1e6 / mixedPerSecond},
                                             {"emulated_image", 1e6 / emulatedPerSecond}};

  // The difference of two runs leaves out loading and boot.
  const std::string self = "/proc/" + std::to_string(getpid()) + "/exe";
  constexpr uint64_t kFew = 25;
  constexpr uint64_t kMore = 75;
  const auto few = Instructions(self, "commands", kFew);
  const auto more = Instructions(self, "commands", kMore);
  if (few && more && *more > *few) {
    const uint64_t perCommand = (*more - *few) / (kMore - kFew);
    report.Line(Format("  host instructions per command (callgrind, mixed table): %llu",
                       static_cast<unsigned long long>(perCommand)));
    report.Figures()["instructions_per_command"] = perCommand;
    Notes(report, mixed, mixedPerSecond, perCommand);
  } else {
    report.Line("  host instructions per command: valgrind did not run");
    report.Figures()["instructions_per_command"] = nullptr;
  }
  report.Line(Format("  a boot is %.1f us of virtual time, %s of real time (fresh load, reset "
                     "image);",
                     bootVirtual * 1e6, bootNote.c_str()));
  report.Line(
      Format("    at %.0fx it would have %.1f ns.", kAimRatio, bootVirtual / kAimRatio * 1e9));
  report.Figures()["aim_virtual_per_real"] = kAimRatio;
  report.Figures()["aim_met"] = worst >= kAimRatio;
  report.Line(Format("  aim: virtual/real >= %.0f on every workload of the host image: %s",
                     kAimRatio, worst >= kAimRatio ? "met" : "not met"));
  if (!ok) {
    report.Line("  a workload did not end as expected: figures above are not meaningful");
  }
  return report.Write(OutputDirectory(argc, argv)) && ok ? 0 : 1;
}
