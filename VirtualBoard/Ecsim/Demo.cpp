// SPDX-License-Identifier: BSD-2-Clause-Patent
// The tour of `ecsim demo`: the default board powers on, then a few commands
// run through the installed protocol, their results decoded in a table.
#include "Board/Board.h"
#include "Core/Hex.h"
#include "Core/StatusText.h"
#include "Devices/EmbeddedController.h"
#include "Ecsim/Ecsim.h"
#include "Ecsim/OutputDecoders.h"
#include "Ecsim/Report.h"
#include "Image/DriverImage.h"
#include "Scenario/Scenario.h"

#include <Protocol/EcPlatform.h>

#include <cstdio>
#include <filesystem>

namespace vb {

namespace {

constexpr uint8_t kDemoGpio = 12;
constexpr uint32_t kDemoBlockAddress = 0x00020100; // region 2 (code 0x13), offset 0x100
// Bytes of BlockPattern data. The row reports how many I2C events the write took.
constexpr size_t kDemoBlockLength = 64;

void Row(std::ostream &out, const std::string &command, const std::string &status,
         const std::string &result) {
  // Rows longer than 159 characters are cut off by snprintf.
  char line[160];
  std::snprintf(line, sizeof line, "  %-36s %-20s %s", command.c_str(), status.c_str(),
                result.c_str());
  out << line << "\n";
}

std::string StatusOf(const CommandResult &result) {
  return StatusName(result.status);
}

} // namespace

int RunDemo(const std::string &imagePath, std::ostream &out) {
  Board board(BoardConfig{}, BoardOptions{imagePath, false, ""});
  std::vector<std::string> console;
  size_t transactions = 0;
  std::string installedOn;
  // Listening starts before Boot, so start-up console lines and the install event are caught.
  // Every i2c event is counted, boot's included.
  board.trace().Listen([&](const Event &event) {
    const std::string kind = event.value("ev", "");
    if (kind == "console") {
      std::string text = event.value("text", "");
      // Trailing CR and LF are stripped, because console events carry their line end.
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
      }
      console.push_back(text);
    } else if (kind == "i2c") {
      transactions++;
    } else if (kind == "install") {
      installedOn = "handle " + ValueText(event.value("handle", Event()));
    }
  });

  out << "EcPlatformDxe on the virtual board: power-on, then EC commands through the\n"
         "installed protocol. Every step is virtual time on a simulated I2C bus.\n\n";
  const Status bootStatus = board.Boot();
  out << "Start-up (entry returned " << StatusName(bootStatus) << "), console:\n";
  for (const auto &line : console) {
    out << "  | " << line << "\n";
  }
  if (console.empty()) {
    out << "  | (nothing printed: a healthy start-up is quiet)\n";
  }
  out << (installedOn.empty() ? std::string("The EC protocol was not installed.")
                              : "EC_PLATFORM_PROTOCOL installed on " + installedOn + ".")
      << "\n\n";
  // A halted board ends the tour after the start-up section, still with exit status 0.
  if (board.halted()) {
    return kExitRan;
  }

  Row(out, "command", "status", "result");
  // No input record; the output buffer is sized to the command's output structure.
  const CommandResult version = board.EcCommand(
      EC_CMD_READ_VERSION, std::nullopt, std::vector<uint8_t>(sizeof(EC_READ_VERSION_OUTPUT)));
  const auto versionFields =
      DecodeOutput(EC_CMD_READ_VERSION, version.output.value_or(std::vector<uint8_t>{}));
  // The version is shown only on status 0 and when the decoder produced at least one field; the
  // first field is used.
  Row(out, "0x3FFF firmware version", StatusOf(version),
      version.status == 0 && !versionFields.empty() ? versionFields[0].value : "");

  const CommandResult info = board.EcCommand(EC_CMD_READ_INFO, std::nullopt,
                                             std::vector<uint8_t>(sizeof(EC_READ_INFO_OUTPUT)));
  Row(out, "0x0600 info record (40 bytes)", StatusOf(info), "");
  if (info.status == 0 && info.output) {
    for (const auto &field : DecodeOutput(EC_CMD_READ_INFO, *info.output)) {
      Row(out, "", "  " + field.label, field.value);
    }
  }

  const CommandResult set =
      board.EcCommand(EC_CMD_SET_GPIO, std::vector<uint8_t>{kDemoGpio, 1}, std::nullopt);
  Row(out, "0x0092 set GPIO " + std::to_string(kDemoGpio) + " to 1", StatusOf(set), "");
  const CommandResult get = board.EcCommand(EC_CMD_GET_GPIO, std::vector<uint8_t>{kDemoGpio},
                                            std::vector<uint8_t>(sizeof(EC_GET_GPIO_OUTPUT)));
  Row(out, "0x0093 get GPIO " + std::to_string(kDemoGpio), StatusOf(get),
      get.status == 0 && get.output
          ? "level " + std::to_string((*get.output)[OFFSET_OF(EC_GET_GPIO_OUTPUT, Level)])
          : "");

  // The count before the write, so the difference counts only the block write's transactions.
  const size_t before = transactions;
  const std::vector<uint8_t> data = BlockPattern(kDemoBlockLength);
  const CommandResult block = board.BlockWrite(kDemoBlockAddress, data);
  Row(out,
      "0x3E10 write " + std::to_string(kDemoBlockLength) + " bytes at " + Hex(kDemoBlockAddress),
      StatusOf(block), std::to_string(transactions - before) + " chunks on the bus");
  if (block.status == 0) {
    // The low 16 bits of the address (0x0100) are the offset within region 0x13, compared byte for
    // byte with what was sent.
    const bool landed = board.ec().Region(0x13, kDemoBlockAddress & 0xFFFF, data.size()) == data;
    Row(out, "", "",
        landed ? "the EC holds them in region 0x13 at 0x0100"
               : "the EC's region does not hold them");
  }
  board.End();

  std::string elapsed = TimeText(board.machine().clock().Now());
  // Leading spaces are removed; text made only of spaces becomes empty.
  elapsed.erase(0, elapsed.find_first_not_of(' '));
  out << "\n"
      << transactions << " bus transactions, " << elapsed << " of virtual time.\n"
      << "Next, one of:\n";
  // The program as it is reached from here, so that each line can be pasted.
  std::error_code error;
  std::string program =
      std::filesystem::relative(DriverImage::BesideProgram("ecsim"), error).string();
  // Falls back to "ecsim" when the relative path fails or is empty.
  program = error || program.empty() ? "ecsim" : program;
  // A bare name gets "./" so the pasted line runs the program from the current directory.
  program = program.find('/') == std::string::npos ? "./" + program : program;
  for (const char *next : {" cmd 0x3E01", " boot --trace -", " help run"}) {
    out << "  " << program << next << "\n";
  }
  return kExitRan;
}

} // namespace vb
