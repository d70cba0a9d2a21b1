// SPDX-License-Identifier: BSD-2-Clause-Patent
// Whatever the program is given, it ends with a message and an exit status:
// never a signal, never a run that goes on and on. Images are checked before
// they are mapped, inputs are regular files of a bounded size, documents are
// read in time linear in their length, and regular expressions match in
// time linear in the text. Each case runs the program as a process of its
// own, so that a signal or a hang shows as such.
#include "EcsimProgram.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <filesystem>
#include <sys/stat.h>

namespace vb {
namespace {

namespace fs = std::filesystem;

// Far above what any case needs once linear, far below a quadratic parse or
// a backtracking match.
constexpr int kDeadlineSeconds = 60;

struct Refused {
  std::string what;
  std::vector<std::string> args;
  std::string message;
};

void ExpectRefused(const Refused &c) {
  const ProgramResult result = RunEcsimProgram(c.args, kDeadlineSeconds);
  EXPECT_EQ(result.signal, 0) << c.what << ": ended by signal " << result.signal;
  EXPECT_FALSE(result.timedOut) << c.what;
  EXPECT_EQ(result.status, 2) << c.what << "\n" << result.err;
  EXPECT_NE(result.err.find(c.message), std::string::npos) << c.what << "\n" << result.err;
}

std::string Contents(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The host image with `change` made to its bytes.
std::string PatchedHostImage(const ScratchFile &dir, const std::string &name,
                             void (*change)(std::string &)) {
  std::string bytes = Contents(DriverImage::BesideProgram("EcPlatformDxe.so"));
  change(bytes);
  const std::string path = dir.Beside(name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

void SetMachine(std::string &bytes, uint16_t machine) {
  std::memcpy(bytes.data() + offsetof(Elf64_Ehdr, e_machine), &machine, sizeof machine);
}

TEST(UntrustedInput, ImagesAreCheckedBeforeTheyAreMapped) {
  ScratchFile dir("scenario.json", R"({"steps": [{"do": "boot"}]})");
  const std::string cut = PatchedHostImage(dir, "cut.so", [](std::string &b) { b.resize(4096); });
  const std::string header =
      PatchedHostImage(dir, "header.so", [](std::string &b) { b.resize(40); });
  const std::string arm =
      PatchedHostImage(dir, "arm.so", [](std::string &b) { SetMachine(b, EM_AARCH64); });
  const std::string riscv =
      PatchedHostImage(dir, "riscv.so", [](std::string &b) { SetMachine(b, EM_RISCV); });
  const std::string program = PatchedHostImage(dir, "program", [](std::string &b) {
    const uint16_t type = ET_EXEC;
    std::memcpy(b.data() + offsetof(Elf64_Ehdr, e_type), &type, sizeof type);
  });
  const std::string empty = dir.Beside("empty.so");
  std::ofstream(empty).flush();
  const std::string driver = DriverImage::BesideProgram("EcPlatformDxe.so");
  const std::string application = DriverImage::ApplicationPath("EcTool", driver);
  ScratchFile startsDriver("starts-driver.json", R"({"steps": [{"do": "boot"},
      {"do": "start_image", "image": ")" + driver + R"("}]})");

  const std::vector<Refused> cases = {
      {"a host image cut to 4,096 bytes",
       {"boot", "--image", cut},
       "lie outside the file (cut short?)"},
      {"an ELF header cut short", {"boot", "--image", header}, "an ELF file cut short (40 bytes)"},
      {"an AArch64 ELF file", {"boot", "--image", arm}, "an ELF file for AArch64, not for this"},
      {"a RISC-V ELF file", {"boot", "--image", riscv}, "an ELF file for RISC-V"},
      {"an ELF program", {"boot", "--image", program}, "an ELF program, not a shared object"},
      {"an empty file", {"boot", "--image", empty}, "neither an ELF shared object"},
      {"a device", {"boot", "--image", "/dev/zero"}, "a device; expected an image"},
      {"an application as the driver",
       {"boot", "--image", application},
       "an application, not a driver"},
      {"the driver as an application",
       {"run", startsDriver.path(), "--image", driver},
       "steps[1].image: cannot start the application image " + driver +
           ": a driver, not an application"},
  };
  for (const Refused &c : cases) {
    ExpectRefused(c);
  }
}

TEST(UntrustedInput, InputsAreRegularFilesOfABoundedSize) {
  ScratchFile huge("huge.json", "{");
  fs::resize_file(huge.path(), (size_t{16} << 20) + 1);
  const std::string fifo = huge.Beside("fifo.json");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<Refused> cases = {
      {"a device as the scenario",
       {"run", "/dev/zero"},
       "/dev/zero: a device; expected a scenario file (a regular file, or -)"},
      {"a device as the board file",
       {"boot", "--board", "@/dev/zero"},
       "/dev/zero: a device; expected a board file"},
      {"a pipe no one writes", {"run", fifo}, "a pipe; expected a scenario file"},
      {"a scenario past the limit",
       {"run", huge.path()},
       "larger than 16 MiB, the limit for a scenario file"},
  };
  for (const Refused &c : cases) {
    ExpectRefused(c);
  }
}

// Documents as large as the limit allows, of the shapes that once took
// quadratic time, and a regular expression that backtracks for ever in an
// engine that backtracks: each one parses and runs to its end.
TEST(UntrustedInput, LargeDocumentsAndBacktrackingPatternsRunInLinearTime) {
  std::string respond = R"({"steps": [{"do": "boot"}, {"do": "ec", "respond": [)";
  for (int i = 0; i < 200'000; i++) {
    respond += std::string(i == 0 ? "" : ",") + R"({"status": 1})";
  }
  respond += "]}]}";
  std::string regions = R"({"steps": [{"do": "boot"}, {"do": "expect", "ec": {"regions": {)";
  for (int i = 0; i < 100'000; i++) {
    regions += std::string(i == 0 ? "" : ",") + "\"" + std::to_string(i) + "\": null";
  }
  regions += "}}}]}";
  std::string steps = R"({"steps": [{"do": "boot"})";
  for (int i = 0; i < 40'000; i++) {
    steps += R"(, {"do": "expect", "event": "boot"})";
  }
  steps += "]}";
  const std::string backtracking = R"({"steps": [{"do": "boot"},
      {"do": "i2c_fault", "timeout": true}, {"do": "ec_command", "code": "0x3E01"},
      {"do": "expect", "event": "console", "matches": "^(.*)*(.*)*(.*)*Z$", "times": 0}]})";
  const struct {
    const char *what;
    std::string text;
  } cases[] = {{"200,000 answers", respond},
               {"100,000 expected regions", regions},
               {"40,000 steps", steps},
               {"a pattern that backtracks", backtracking}};
  for (const auto &c : cases) {
    ScratchFile file("large.json", c.text);
    const ProgramResult result = RunEcsimProgram({"run", "--quiet", file.path()}, kDeadlineSeconds);
    EXPECT_FALSE(result.timedOut) << c.what;
    EXPECT_EQ(result.signal, 0) << c.what;
    EXPECT_EQ(result.status, 0) << c.what << "\n" << result.err.substr(0, 400);
  }
}

} // namespace
} // namespace vb
