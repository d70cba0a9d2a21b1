// SPDX-License-Identifier: BSD-2-Clause-Patent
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
#include "Scenario/CallerRecords.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vb {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr Status kSuccess = 0;
// This is the top bit plus 7, the UEFI encoding that the EcTool table names EFI_DEVICE_ERROR.
constexpr Status kDeviceError = 0x8000000000000007;
// Mixed commands: virtual time per real time, the aim and the least accepted.
constexpr double kAimRatio = 1000;
constexpr double kFloorRatio = 500;
// The shipped image emulated: its CPU time per command over the host image's,
// the aim and the most accepted.
constexpr double kAimEmulatedCost = 2;
constexpr double kFloorEmulatedCost = 4;
constexpr uint64_t kAimInstructions = 200000; // host instructions per command

// The table's block-write entry writes this many bytes of 0x5A at 0x10000, instead of using the
// entry's own input and output sizes.
constexpr size_t kBlockChunk = 29;

// The fields are sums over a whole workload. The boot workloads never set commands, so their
// command rate prints as "-" and is null in the JSON.
struct Run {
  uint64_t commands = 0;
  Nanos virtualTime = 0;
  uint64_t registerAccesses = 0; // calls from the driver into the board
  uint64_t counterReads = 0;
  uint64_t delays = 0; // served by the board
  bool ok = true;
};

// The count is passed to run both by the full table and, unless --commands overrides it, by
// --only.
struct Workload {
  std::string name;
  std::string what;
  std::function<Run(uint64_t count)> run;
  uint64_t count;        // repetitions (boots) or commands
  bool emulated = false; // the shipped image under emulation: beside the aim, not held to it
};

// One call of a command of the table, with the buffers it needs.
CommandResult Call(Board &board, const CallerRecord &command) {
  if (command.code == kBlockWriteCode) {
    return board.BlockWrite(0x00010000, Bytes(kBlockChunk, 0x5A));
  }
  std::optional<Bytes> input;
  // A size of 0 means no buffer and is passed as nullopt. Input bytes are filled with 0x01 and
  // output bytes start as zeros.
  if (command.input != 0) {
    input = Bytes(command.input, 0x01);
  }
  std::optional<Bytes> output;
  if (command.output != 0) {
    output = Bytes(command.output);
  }
  return board.EcCommand(command.code, input, output);
}

// Only the difference between two snapshots is added, so activity before the `before` snapshot is
// left out.
void NoteActivity(Run &run, const Machine::Activity &before, const Machine::Activity &after) {
  run.registerAccesses += after.registerAccesses - before.registerAccesses;
  run.counterReads += after.counterReads - before.counterReads;
  run.delays += after.delays - before.delays;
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
    // The clock reading at each board's end is added, so virtualTime is the total over all boots.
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
  // The image is loaded once and shared by every boot through options.image. The unique_ptr
  // outlives all the boards, because Boots returns before it is destroyed.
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
  // The boot and the step after it come before `start` and `before` are sampled, so neither the
  // boot's virtual time nor its activity is counted.
  board.Boot();
  board.AfterStep();
  const Nanos start = board.machine().clock().Now();
  const Machine::Activity before = board.machine().activity();
  Run run;
  for (uint64_t n = 0; n < commands; n++) {
    // Calling command before reading run.ok makes every command run even after an earlier one has
    // failed.
    run.ok = command(board, n) && run.ok;
    // Ending a step after each command is what makes each command a step of its own.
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
        const std::vector<CallerRecord> &table = CallerRecords();
        // n modulo the table's size cycles through the table in order, wrapping around when
        // commands exceeds its length.
        return Call(board, table[n % table.size()]).status == kSuccess;
      },
      image);
}

Run GpioGiveUp(uint64_t commands) {
  return OnBootedBoard(commands, [](Board &board, uint64_t) {
    // A hundred scripted answers of kind Status with value 1 precede the command. The run counts
    // as correct only when the command then ends in kDeviceError.
    board.ScriptEc(std::vector<EcAnswer>(100, EcAnswer{EcAnswer::Kind::Status, {}, 1}));
    return board.EcCommand(0x0092, Bytes{0x0C, 0x01}, std::nullopt).status == kDeviceError;
  });
}

Run BlockWrite64K(uint64_t commands) {
  // Each byte is i * 7 cut to 8 bits, so the data runs 0, 7, 14, ..., 252, then 3 at i = 37.
  Bytes data(0x10000);
  for (size_t i = 0; i < data.size(); i++) {
    data[i] = static_cast<uint8_t>(i * 7);
  }
  // data is captured by reference, which is valid because OnBootedBoard returns before data goes
  // out of scope.
  return OnBootedBoard(commands, [&data](Board &board, uint64_t) {
    return board.BlockWrite(0x00020000, data).status == kSuccess;
  });
}

// Each count is the number of boots for a boot workload and the number of commands otherwise. The
// entries marked true run the shipped image and are reported beside the aim without being judged
// against it.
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
  // This runs the same binary in --only mode, so nothing is written. Callgrind's profile goes to
  // /dev/null, and standard error is merged into the pipe so its summary line can be read.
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
      // The last "Collected : " line wins, and stoull reads the digits that follow the label.
      collected = std::stoull(found + std::strlen("Collected : "));
    }
  }
  // A nonzero exit, from a failed workload or from valgrind failing to run, discards the count.
  return pclose(pipe) == 0 ? collected : std::nullopt;
}

// Where a command's host time goes.
void Notes(BenchReport &report, const Run &mixed, uint64_t perCommand) {
  const double commands = static_cast<double>(mixed.commands);
  const double accesses = static_cast<double>(mixed.registerAccesses) / commands;
  const double reads = static_cast<double>(mixed.counterReads) / commands;
  const double delays = static_cast<double>(mixed.delays) / commands;
  const double calls = accesses + reads + delays;
  // Per-call cost is instructions over calls into the board. For example, 150000 instructions over
  // 300 calls gives 500 each.
  const double perCall = static_cast<double>(perCommand) / calls;
  report.Figures()["per_command"] = {{"register_accesses", accesses},
                                     {"counter_reads", reads},
                                     {"delays", delays},
                                     {"instructions_per_call", perCall}};
  report.Line(Format("  per command of the mixed table: %.0f register accesses, %.0f counter reads "
                     "and %.0f delays,",
                     accesses, reads, delays));
  report.Line(
      Format("    %.0f calls from the driver into the board at %.0f host instructions each,", calls,
             perCall));
  report.Line("    the device models and the trace's events included. Most are the write path's "
              "wait for");
  report.Line("    completion: ISR read and cleared, then a 10 us delay, for every 10 us of the "
              "request on");
  report.Line("    the wire. It counts its polls, so the board keeps their pace "
              "(docs/VirtualTime.md).");
}

// CPU time of this thread: what the board costs, whatever else the machine runs.
double CpuSeconds() {
  timespec now{};
  // Thread CPU time excludes the callgrind child processes and any other load on the machine.
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::string LoadAverage() {
  FILE *file = std::fopen("/proc/loadavg", "r");
  char text[64] = "?";
  if (file != nullptr) {
    // The first field of /proc/loadavg is the one-minute load average. "?" is kept when the file
    // is missing or unreadable.
    if (std::fscanf(file, "%63s", text) != 1) {
      std::strcpy(text, "?");
    }
    std::fclose(file);
  }
  return text;
}

const char *Argument(int argc, char **argv, const char *name) {
  // A name counts only when a value follows it, as in OutputDirectory.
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
  // The --only mode runs one workload and exits 0 or 1 by its ok flag, writing no report.
  // Instructions relies on this exit status.
  if (const char *only = Argument(argc, argv, "--only")) {
    for (const Workload &workload : workloads) {
      if (workload.name == only) {
        const char *count = Argument(argc, argv, "--commands");
        // stoull throws on a --commands value that is not a number.
        return workload.run(count != nullptr ? std::stoull(count) : workload.count).ok ? 0 : 1;
      }
    }
    std::cerr << "no workload " << only << '\n';
    // Exit 2 separates an unknown workload name from a failed run (exit 1).
    return 2;
  }

  BenchReport report("board-speed");
  report.Line("Virtual-board speed (virtual time / real time: wall clock, and this thread's CPU "
              "time)");
  report.Line(Format("  %-48s %11s %9s %9s %9s %9s %11s", "workload", "virtual ms", "wall ms",
                     "cpu ms", "virt/wall", "virt/cpu", "cmd/cpu s"));
  bool ok = true;
  Run mixed;
  Run emulated;
  double mixedWall = 0;
  double mixedCpu = 0;
  double mixedPerSecond = 0;
  double emulatedPerSecond = 0;
  // operator[] creates a null entry here, and its first push_back turns it into an array.
  auto &list = report.Figures()["workloads"];
  for (const Workload &workload : workloads) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    // Only the run itself lies between the wall-clock and CPU samples. The building of the Board
    // is part of each run.
    const Run run = workload.run(workload.count);
    const double cpu = CpuSeconds() - cpuStart;
    const double real = Seconds(std::chrono::steady_clock::now() - start);
    const double virtualSeconds = static_cast<double>(run.virtualTime) / kSecond;
    const double perSecond = static_cast<double>(run.commands) / cpu;
    ok = ok && run.ok;
    // The mixed and emulated figures are picked out by workload name, so renaming "commands" or
    // "commands-emulated" in Workloads silently breaks the aims below.
    if (workload.name == "commands") {
      mixed = run;
      mixedWall = virtualSeconds / real;
      mixedCpu = virtualSeconds / cpu;
      mixedPerSecond = perSecond;
    }
    if (workload.name == "commands-emulated") {
      emulated = run;
      emulatedPerSecond = perSecond;
    }
    const std::string rate = run.commands == 0 ? "-" : Format("%.1f", perSecond);
    report.Line(Format("  %-48s %11.3f %9.1f %9.1f %9.3g %9.3g %11s", workload.what.c_str(),
                       virtualSeconds * 1e3, real * 1e3, cpu * 1e3, virtualSeconds / real,
                       virtualSeconds / cpu, rate.c_str()));
    list.push_back({{"workload", workload.name},
                    {"description", workload.what},
                    {"ok", run.ok},
                    {"repetitions", workload.count},
                    {"commands", run.commands},
                    {"virtual_s", virtualSeconds},
                    {"real_s", real},
                    {"cpu_s", cpu},
                    {"virtual_per_real", virtualSeconds / real},
                    {"virtual_per_cpu", virtualSeconds / cpu},
                    {"register_accesses", run.registerAccesses},
                    {"counter_reads", run.counterReads},
                    {"delays", run.delays},
                    {"commands_per_cpu_s", run.commands == 0 ? nlohmann::ordered_json()
                                                             : nlohmann::ordered_json(perSecond)}});
  }
  report.Line(Format("  a boot is a few microseconds of virtual time: its ratio says little. Load "
                     "average %s on %u cores.",
                     LoadAverage().c_str(), std::thread::hardware_concurrency()));

  // What running the very binary that ships costs against the host build.
  report.Line(Format("  CPU time per command (mixed table): host image %.1f us, shipped image "
                     "emulated %.1f us (%.1f times)",
                     1e6 / mixedPerSecond, 1e6 / emulatedPerSecond,
                     mixedPerSecond / emulatedPerSecond));
  report.Figures()["cpu_us_per_command"] = {{"host_image", 1e6 / mixedPerSecond},
                                            {"emulated_image", 1e6 / emulatedPerSecond}};
  // This is a ratio of rates, equal to emulated CPU time per command over the host image's. For
  // example, 50000 commands a second against 20000 gives 2.5 times.
  const double emulatedCost = mixedPerSecond / emulatedPerSecond;
  if (emulated.commands != 0) {
    const double commands = static_cast<double>(emulated.commands);
    report.Line(Format("    emulated, per command: %.0f register accesses through the emulator's "
                       "device memory (each also",
                       static_cast<double>(emulated.registerAccesses) / commands));
    report.Line(Format("    checked for width and alignment), %.0f counter reads and %.0f served "
                       "delays in its hooks, the",
                       static_cast<double>(emulated.counterReads) / commands,
                       static_cast<double>(emulated.delays) / commands));
    report.Line("    driver's own instructions, and each call to a board function, which stops "
                "and restarts it.");
  }

  // The difference of two runs leaves out loading and boot.
  const std::string self = "/proc/" + std::to_string(getpid()) + "/exe";
  constexpr uint64_t kFew = 25;
  constexpr uint64_t kMore = 75;
  // The 50 extra commands separate the cost per command from loading and booting. For example, 30
  // million instructions at 25 commands and 40 million at 75 give (40M - 30M) / 50 = 200000.
  const auto few = Instructions(self, "commands", kFew);
  const auto more = Instructions(self, "commands", kMore);
  std::optional<uint64_t> perCommand;
  // A missing count, or one that did not grow, is reported as valgrind not having run, and the
  // instruction aim is then not met.
  if (few && more && *more > *few) {
    perCommand = (*more - *few) / (kMore - kFew);
    report.Line(Format("  host instructions per command (callgrind, mixed table): %llu",
                       static_cast<unsigned long long>(*perCommand)));
    report.Figures()["instructions_per_command"] = *perCommand;
    // Notes divides by the activity of the 1000-command mixed run from the table above, not by the
    // callgrind runs.
    Notes(report, mixed, *perCommand);
  } else {
    report.Line("  host instructions per command: valgrind did not run");
    report.Figures()["instructions_per_command"] = nullptr;
  }

  // The aims, each against its figure. CPU time is the board's own cost; the
  // wall clock equals it on a machine that runs nothing else.
  const auto verdict = [](bool met) { return met ? "met" : "not met"; };
  report.Figures()["aim_virtual_per_real"] = kAimRatio;
  report.Figures()["floor_virtual_per_real"] = kFloorRatio;
  report.Figures()["aim_instructions_per_command"] = kAimInstructions;
  report.Figures()["aim_emulated_cost"] = kAimEmulatedCost;
  report.Figures()["floor_emulated_cost"] = kFloorEmulatedCost;
  // Both the wall-clock and the CPU-time ratios are recorded, but only the CPU one has a floor
  // entry, which matches the text below where CPU time is the judged figure.
  report.Figures()["aim_met"] = {
      {"emulated_cost", emulatedCost <= kAimEmulatedCost},
      {"floor_emulated_cost", emulatedCost <= kFloorEmulatedCost},
      {"virtual_per_cpu", mixedCpu >= kAimRatio},
      {"virtual_per_wall", mixedWall >= kAimRatio},
      {"floor_virtual_per_cpu", mixedCpu >= kFloorRatio},
      {"instructions_per_command", perCommand.has_value() && *perCommand <= kAimInstructions}};
  // The floor is checked only after the aim fails, so exactly one of the three verdicts is
  // printed.
  report.Line(Format("  aim: mixed commands at %.0fx real time or more (at least %.0fx): %.0fx on "
                     "CPU time, %s",
                     kAimRatio, kFloorRatio, mixedCpu,
                     mixedCpu >= kAimRatio     ? "aim met"
                     : mixedCpu >= kFloorRatio ? "floor met, aim not met"
                                               : "not met"));
  report.Line(Format("       (%.0fx on the wall clock: %s)", mixedWall,
                     mixedWall >= kAimRatio     ? "aim met"
                     : mixedWall >= kFloorRatio ? "floor met, aim not met"
                                                : "not met"));
  report.Line(
      Format("  aim: the shipped image emulated at %.0f times the host image's CPU time per "
             "command or less (at most %.0f): %.1f times, %s",
             kAimEmulatedCost, kFloorEmulatedCost, emulatedCost,
             emulatedCost <= kAimEmulatedCost     ? "aim met"
             : emulatedCost <= kFloorEmulatedCost ? "floor met, aim not met"
                                                  : "not met"));
  report.Line(Format("  aim: at most %llu host instructions per command: %s",
                     static_cast<unsigned long long>(kAimInstructions),
                     verdict(perCommand.has_value() && *perCommand <= kAimInstructions)));
  // This is printed above the files' contents when any workload ended otherwise than expected.
  if (!ok) {
    report.Line("  a workload did not end as expected: figures above are not meaningful");
  }
  // The report is written even when a workload failed. The exit is 1 when writing fails or ok is
  // false.
  return report.Write(OutputDirectory(argc, argv)) && ok ? 0 : 1;
}
