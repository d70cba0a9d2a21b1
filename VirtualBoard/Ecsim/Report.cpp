// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Ecsim/Report.h"

#include "Core/Hex.h"
#include "Devices/EcCommands.h"
#include "Ecsim/OutputDecoders.h"
#include "Scenario/JsonField.h"

#include <cstdio>
#include <optional>

namespace vb {

namespace {

// Prints the board's trace events as readable lines, each with its virtual time in milliseconds.
// Print dispatches on an event's "ev" kind. Most kinds go through Line, which first closes any run
// of bus traffic. I2c transactions and mutex accesses go through BusLine, which prints the first
// kBusHead entries of a run, holds the last kBusTail in tail_, and leaves EndBusRun to print how
// many were left out. An ec_request waits in pendingRequest_ until the next i2c transaction prints
// it beneath its own line, and Flush prints a request that never got one.
uint64_t Number(const Event &value) {
  uint64_t number = 0;
  if (value.is_number_unsigned()) {
    return value.get<uint64_t>();
  }
  if (value.is_string()) {
    ParseNumberText(value.get<std::string>(), number);
  }
  return number;
}

// A missing member prints as ?, so a line stays readable when an event omits a field.
std::string Field(const Event &event, const char *name) {
  return event.contains(name) ? ValueText(event[name]) : "?";
}

// Splits hex text into two-character groups: "1a2b3c" gives "1a 2b 3c"; an odd last character is
// dropped, and empty input gives -.
std::string Spaced(const std::string &hex) {
  std::string text;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    text += (text.empty() ? "" : " ") + hex.substr(i, 2);
  }
  return text.empty() ? "-" : text;
}

// Builds one line: the address, then each operation as R or W with its bytes and ack or NACK, then
// the arbitration and stop notes.
std::string I2cText(const Event &event) {
  std::string text = Field(event, "addr");
  const bool lost = event.value("arbitration_lost", false);
  if (event.contains("ops") && event["ops"].is_array()) {
    for (const auto &op : event["ops"]) {
      const bool read = op.contains("dir") && op["dir"] == "r";
      const std::string bytes = op.contains("bytes") ? ValueText(op["bytes"]) : "";
      text += std::string(read ? "  R " : "  W ") + (bytes.empty() ? "-" : bytes);
      if (op.contains("ack") && op["ack"] == false) {
        // A lost address byte was never acknowledged or refused: the other
        // master took the bus in the middle of it.
        text += lost ? "" : " NACK";
      } else {
        text += " ack";
      }
    }
  }
  if (lost) {
    text += "  arbitration lost to another master";
  }
  if (event.contains("stop")) {
    // A "stop" of true prints stop and any other value prints (no stop); without the member
    // neither is printed.
    text += event["stop"] == true ? "  stop" : "  (no stop)";
  }
  return text;
}

// The EC's response as the read operation after a request frame carried it:
// status, length, data and whether the checksum holds; nullopt when the
// transaction read no response.
std::optional<std::string> ResponseText(const Event &event) {
  // A request and its response need at least two operations, the first a write and the last a
  // read.
  if (!event.contains("ops") || !event["ops"].is_array() || event["ops"].size() < 2) {
    return std::nullopt;
  }
  const Event &write = event["ops"][0];
  const Event &read = event["ops"].back();
  std::vector<uint8_t> request, bytes;
  // Only a write whose first byte is 0xDA is treated as a request frame; anything else, or hex
  // that fails to parse, gives no response line.
  if (write.value("dir", "") != "w" || read.value("dir", "") != "r" ||
      !ParseHexBytes(write.value("bytes", ""), request) || request.empty() || request[0] != 0xDA ||
      !ParseHexBytes(read.value("bytes", ""), bytes)) {
    return std::nullopt;
  }
  constexpr size_t kHeader = 10;
  if (bytes.size() < kHeader) {
    return "response of " + std::to_string(bytes.size()) + " bytes, short of its 10-byte header";
  }
  // Header bytes 4-5 hold the status and bytes 6-7 the data length, both big-endian: bytes 00 02
  // give length 2, with the data at offsets 10 and 11.
  const unsigned status = bytes[4] << 8 | bytes[5];
  const size_t length = size_t{bytes[6]} << 8 | bytes[7];
  std::string text = "response status " + Hex(status, 4) + ", length " + std::to_string(length);
  // A length beyond what was read leaves the checksum unchecked instead of reading past the
  // buffer.
  if (kHeader + length > bytes.size()) {
    return text + ": more than the " + std::to_string(bytes.size() - kHeader) +
           " data bytes read, checksum not checked";
  }
  // The checksum holds when bytes 2 through the end of the data sum to 0 modulo 256; a total of
  // 0x300 leaves a low byte of 0 and is good.
  uint8_t sum = 0;
  for (size_t i = 2; i < kHeader + length; i++) {
    sum = static_cast<uint8_t>(sum + bytes[i]);
  }
  const std::vector<uint8_t> data(bytes.begin() + kHeader, bytes.begin() + kHeader + length);
  text += ", data " + Spaced(HexBytes(data));
  return text + (sum == 0 ? ", checksum good" : ", checksum bad (sum " + Hex(sum, 2) + ")");
}

} // namespace

std::string TimeText(uint64_t nanos) {
  char text[32];
  // Nanoseconds become milliseconds with three decimals in an 11-character field: 12345678 ns
  // prints as "     12.346 ms".
  std::snprintf(text, sizeof text, "%11.3f ms", static_cast<double>(nanos) / 1e6);
  return text;
}

std::string ValueText(const Event &value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

std::string Report::ProtocolName(const std::string &guid) {
  // Only this one GUID string has a name; any other comes back unchanged.
  if (guid == "1422C857-10C5-43C5-AB6D-47155AD13DC5") {
    return "EC_PLATFORM_PROTOCOL";
  }
  return guid;
}

std::string Report::CommandName(uint32_t code) {
  // Codes above 0xFFFF cannot be in the 16-bit command table and are reported as not a command
  // without a lookup.
  const EcCommandInfo *info = code <= 0xFFFF ? FindEcCommand(static_cast<uint16_t>(code)) : nullptr;
  std::string text = Hex(code, 4);
  if (info == nullptr) {
    return text + " (not a command)";
  }
  // A table entry with an empty name prints the code alone.
  return *info->name != '\0' ? text + " " + info->name : text;
}

void Report::Attach(Trace &trace) {
  // Every event the trace hands to this listener goes to Print.
  trace.Listen([this](const Event &event) { Print(event); });
}

void Report::Line(const Event &event, const std::string &label, const std::string &text) {
  // Any line outside bus traffic first ends the current run, so the shortened bus lines print
  // before it in time order.
  EndBusRun();
  char padded[16];
  // Labels are left-aligned in 9 columns; a longer label is kept up to 15 characters and pushes
  // the text right.
  std::snprintf(padded, sizeof padded, "%-9s", label.c_str());
  out_ << TimeText(event.value("t", uint64_t{0})) << "  " << padded << " " << text << "\n";
}

void Report::BusLine(const Event &event, const std::string &label, const std::string &text) {
  char padded[16];
  std::snprintf(padded, sizeof padded, "%-9s", label.c_str());
  // A line without a label belongs to the entry above: no time of its own.
  const std::string time = TimeText(event.value("t", uint64_t{0}));
  const bool continues = label.empty();
  const std::string line =
      (continues ? std::string(time.size(), ' ') : time) + "  " + padded + " " + text + "\n";
  // Only a labelled line starts a new entry, so the request and response lines beneath a
  // transaction count as part of it.
  if (!continues) {
    busEntries_++;
  }
  // With kBusHead 2 and kBusTail 1, entries 1 and 2 print at once and each later entry replaces
  // the one held in tail_, so a run of 10 transactions shows the first two, a note of 7 more, and
  // the tenth.
  if (busEntries_ <= kBusHead) {
    out_ << line;
  } else if (continues && !tail_.empty()) {
    tail_.back() += line;
  } else {
    tail_.push_back(line);
    if (tail_.size() > kBusTail) {
      tail_.pop_front();
    }
  }
}

void Report::Note(const std::string &text) {
  EndBusRun();
  out_ << text << "\n";
}

void Report::Flush() {
  EndBusRun();
  if (pendingRequest_) {
    // Indented by the width of the time, two spaces, the 9-column label and a space, so it lines
    // up with BusLine's continuation text.
    out_ << std::string(TimeText(0).size() + 2 + 9 + 1, ' ') << *pendingRequest_ << "\n";
    pendingRequest_.reset();
  }
}

void Report::EndBusRun() {
  // Entries neither printed at once nor held in tail_ are counted as left out; clearing tail_ and
  // the count lets the next run start from zero.
  const size_t shown = kBusHead + tail_.size();
  const size_t left = busEntries_ > shown ? busEntries_ - shown : 0;
  if (left > 0) {
    out_ << std::string(15, ' ') << "... " << left << " more like these ...\n";
  }
  for (const auto &entry : tail_) {
    out_ << entry;
  }
  tail_.clear();
  busEntries_ = 0;
}

void Report::Print(const Event &event) {
  // An event without "ev" matches no kind and prints nothing.
  const std::string kind = event.value("ev", "");
  if (kind == "i2c") {
    // The request the EC took in this transaction and its response, beneath it.
    BusLine(event, "i2c", I2cText(event));
    // A waiting request is printed beneath the next transaction and then cleared, so each request
    // appears once.
    if (pendingRequest_) {
      BusLine(event, "", *pendingRequest_);
      pendingRequest_.reset();
    }
    if (std::optional<std::string> response = ResponseText(event)) {
      BusLine(event, "", *response);
    }
  } else if (kind == "ec_request") {
    // The code may be an unsigned number or number text; a value of any other type gives 0.
    const uint64_t code = Number(event.value("command", Event()));
    std::string text = "EC request " + CommandName(static_cast<uint32_t>(code)) + ", payload " +
                       Spaced(Field(event, "payload"));
    if (event.contains("valid") && event["valid"] == false) {
      text += "  (invalid frame: " + event.value("error", std::string("?")) + ")";
    }
    // Held until its transaction's line or Flush prints it; a second request arriving before then
    // replaces the first.
    pendingRequest_ = text;
  } else if (kind == "mutex") {
    BusLine(event, "mutex",
            "#" + Field(event, "id") + " " + (event.value("op", "") == "w" ? "write " : "read ") +
                Field(event, "value"));
  } else if (kind == "console") {
    std::string text = event.value("text", "");
    // Trailing line breaks are removed because Line adds its own.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
      text.pop_back();
    }
    Line(event, "console", text);
  } else if (kind == "record") {
    if (event.value("form", "") == "rmw") {
      Line(event, "record",
           "rmw   " + Field(event, "addr") + " and " + Field(event, "and") + " or " +
               Field(event, "or"));
    } else {
      Line(event, "record",
           "write " + Field(event, "addr") + " = " + Field(event, "value") +
               (event.contains("count") ? " (count " + Field(event, "count") + ")" : ""));
    }
  } else if (kind == "clock" || kind == "reset") {
    Line(event, kind, "n = " + Field(event, "n"));
  } else if (kind == "pcd") {
    Line(event, "pcd",
         Field(event, "op") + " token " + Field(event, "token") + " = " + Field(event, "value"));
  } else if (kind == "set_bus_frequency") {
    const std::string status = Field(event, "status");
    Line(event, "bus clock",
         "handle " + Field(event, "handle") + " asked " + Field(event, "hz") + " Hz: " +
             (status == "EFI_SUCCESS" ? "set " + Field(event, "result_hz") + " Hz"
                                      : "refused, " + status));
  } else if (kind == "image") {
    Line(event, "image",
         (event.contains("command_line") ? "\"" + Field(event, "command_line") + "\""
                                         : Field(event, "name")) +
             " returned " + Field(event, "status"));
  } else if (kind == "install") {
    Line(event, "install",
         ProtocolName(Field(event, "guid")) + " on handle " + Field(event, "handle") + ": " +
             Field(event, "status"));
  } else if (kind == "command") {
    const uint32_t code = static_cast<uint32_t>(Number(event.value("code", Event())));
    const Event output = event.value("output", Event());
    Line(event, "command",
         CommandName(code) + " -> " + Field(event, "status") +
             (output.is_string() ? "  output " + Spaced(output.get<std::string>()) : ""));
    std::vector<uint8_t> bytes;
    // Output is decoded only for a successful command whose hex parses; the decoded fields are
    // written indented under the command's line, bypassing Line.
    if (output.is_string() && ParseHexBytes(output.get<std::string>(), bytes) &&
        event.value("status", "") == "EFI_SUCCESS") {
      for (const DecodedField &field : DecodeOutput(code, bytes)) {
        char label[40];
        // Labels are padded to 22 columns so the values line up; a longer label is cut at 39
        // characters.
        std::snprintf(label, sizeof label, "%-22s", field.label.c_str());
        out_ << std::string(26, ' ') << label << " " << field.value << "\n";
      }
    }
  } else if (kind == "boot") {
    Line(event, "boot", "entry returned " + Field(event, "status"));
  } else if (kind == "dispatch") {
    std::string started;
    // A missing started list is taken as empty and prints as "started nothing".
    for (const Event &name : event.value("started", Event::array())) {
      started += (started.empty() ? "" : ", ") + ValueText(name);
    }
    Line(event, "dispatch", "started " + (started.empty() ? "nothing" : started));
  } else if (kind == "not_dispatched") {
    Line(event, "dispatch",
         Field(event, "driver") + " never started (" + Field(event, "depex") +
             "): " + Field(event, "why"));
  } else if (kind == "ebs") {
    Line(event, "ebs", "ExitBootServices signalled");
  } else if (kind == "model") {
    Line(event, "model", Field(event, "device") + ": " + Field(event, "what"));
  } else if (kind == "stall") {
    Line(event, "stall",
         "the processor stalls for " + Field(event, "us") + " us before register access " +
             Field(event, "access") + " of the command (" +
             (event.value("op", "") == "w" ? "write of " : "read of ") + Field(event, "addr") +
             (event.contains("when") ? ", " + Field(event, "when") : "") + ")");
  } else if (kind == "fault") {
    Line(event, "FAULT", Field(event, "what"));
  } else if (kind == "halted") {
    Line(event, "HALTED", Field(event, "reason"));
  } else if (kind == "tpl" && event.contains("fault")) {
    Line(event, "FAULT",
         "TPL " + Field(event, "op") + " from " + Field(event, "from") + " to " +
             Field(event, "to") + ": " + Field(event, "fault"));
  } else if (kind == "end") {
    Line(event, "end", "pool buffers outstanding " + Field(event, "pool_outstanding"));
  }
  // tpl, pool and mmio events are for the trace file: too many to read here.
}

} // namespace vb
