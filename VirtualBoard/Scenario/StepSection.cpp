// SPDX-License-Identifier: BSD-2-Clause-Patent
// The `steps` list: what happens, in order.
#include "Core/Hex.h"
#include "Core/Ucs2.h"
#include "Scenario/CallerRecords.h"
#include "Scenario/EventFields.h"
#include "Scenario/ScenarioParsing.h"

#include <re2/re2.h>

namespace vb {

namespace {

// 1 << 20 is 1,048,576 bytes, the largest hex buffer or block pattern a step may give.
constexpr size_t kMaxBuffer = 1 << 20;     // bytes of one caller buffer
// Also bounds the total a fail_times repeat may bring a step's answer list to.
constexpr uint64_t kMaxScripted = 100'000; // EC answers programmed by one step
// In microseconds: ten seconds, the most one stretch answer or bus-busy fault may hold the bus.
constexpr uint64_t kMaxStretchUs = 10'000'000;
// A stall: up to the longest stretch; a point up to any access of a command.
constexpr uint64_t kMaxStallUs = kMaxStretchUs;
// Both stall count forms, access index and occurrence, must fit 32 bits.
constexpr uint64_t kMaxStallCount = 0xFFFFFFFF;

// A comma-separated list of the event kinds an expect may name, in EventShapes order, for the
// message that refuses any other kind.
std::string ExpectableKinds() {
  std::string list;
  for (const EventShape &shape : EventShapes()) {
    if (shape.expectable) {
      list += list.empty() ? "" : ", ";
      list += shape.kind;
    }
  }
  return list;
}

// Where a step sits decides what it may do: one power-on, one ExitBootServices,
// and inside ExitBootServices neither.
struct Phase {
  // Set for the steps of an ExitBootServices notification, which may neither boot, exit nor start
  // an image.
  bool nested = false;
  // Set by the first boot step; a second one anywhere later is refused.
  bool booted = false;
  // Set by the first exit_boot_services step; a second one is refused.
  bool exited = false;
};

// Reads a hex byte field and refuses it when it is longer than kMaxBuffer bytes.
std::vector<uint8_t> Buffer(const JsonField &field) {
  std::vector<uint8_t> bytes = field.Bytes();
  if (bytes.size() > kMaxBuffer) {
    field.Expected("at most " + std::to_string(kMaxBuffer) + " bytes");
  }
  return bytes;
}

// Collects the step's fields into optionals local to this function and points EcCommandFields at
// them. The pointers stay valid only until this function returns, which is after ParseEcCommand
// has used them.
EcCommandStep EcCommand(const JsonField &step) {
  step.RequireObject({"do", "note", "code", "input", "output", "block"});
  if (!step.Has("code")) {
    step.Fail("missing \"code\"; expected the command code, such as \"0x3E01\"");
  }
  EcCommandFields fields;
  std::optional<JsonField> input, output, block, address, data, length;
  if (step.Has("input")) {
    fields.input = &input.emplace(step["input"]);
  }
  if (step.Has("output")) {
    fields.output = &output.emplace(step["output"]);
  }
  if (step.Has("block")) {
    fields.block = &block.emplace(step["block"]);
    block->RequireObject({"address", "data", "length"});
    // A block needs "address" and exactly one of "data" and "length": giving both, or neither,
    // makes the two Has results equal and is refused.
    if (!block->Has("address") || block->Has("data") == block->Has("length")) {
      block->Expected("{\"address\": A, \"data\": HEX} or {\"address\": A, \"length\": L}");
    }
    fields.blockAddress = &address.emplace((*block)["address"]);
    if (block->Has("data")) {
      fields.blockData = &data.emplace((*block)["data"]);
    } else {
      fields.blockLength = &length.emplace((*block)["length"]);
    }
  }
  return ParseEcCommand(step["code"], fields);
}

// Declared ahead because AddAnswers and Answer call each other.
EcAnswer Answer(const JsonField &answer, bool allowRepeat);

// {"fail_times": K, "with": A} appends K copies of A; A itself may not repeat, because Answer is
// called with allowRepeat false. With 99,990 answers already listed, a K of 20 is refused, since
// 99,990 + 20 > 100,000.
void AddAnswers(const JsonField &answer, std::vector<EcAnswer> &answers) {
  if (answer.Has("fail_times")) {
    answer.RequireObject({"fail_times", "with"});
    if (!answer.Has("with")) {
      answer.Expected("{\"fail_times\": K, \"with\": ANSWER}");
    }
    const uint64_t times = answer["fail_times"].Unsigned(1, kMaxScripted);
    const EcAnswer repeated = Answer(answer["with"], false);
    if (answers.size() + times > kMaxScripted) {
      answer["fail_times"].Fail("more than " + std::to_string(kMaxScripted) +
                                " answers programmed by one step");
    }
    answers.insert(answers.end(), times, repeated);
    return;
  }
  answers.push_back(Answer(answer, true));
}

// An answer is an object with exactly one member. RequireObject refuses any name but the seven
// listed, so exactly one branch below matches, the last being stretch_us. allowRepeat only adds
// fail_times to the message: a fail_times inside "with" fails RequireObject.
EcAnswer Answer(const JsonField &answer, bool allowRepeat) {
  const char *kForms = "one of {\"data\": HEX}, {\"status\": N}, {\"checksum_delta\": D}, "
                       "{\"length\": N}, {\"raw\": HEX}, {\"nack\": \"address\" or \"data\"}, "
                       "{\"stretch_us\": T}";
  if (!answer.value().is_object() || answer.value().size() != 1) {
    answer.Expected(std::string(kForms) +
                    (allowRepeat ? " or {\"fail_times\": K, \"with\": ..}" : ""));
  }
  answer.RequireObject({"data", "status", "checksum_delta", "length", "raw", "nack", "stretch_us"});
  // Starts as a Data answer; each other branch overwrites the kind.
  EcAnswer result{EcAnswer::Kind::Data, {}, 0};
  if (answer.Has("data")) {
    result.bytes = Buffer(answer["data"]);
  } else if (answer.Has("status")) {
    result.kind = EcAnswer::Kind::Status;
    result.value = static_cast<int64_t>(answer["status"].Unsigned(0, 0xFFFF));
  } else if (answer.Has("checksum_delta")) {
    result.kind = EcAnswer::Kind::ChecksumDelta;
    // The only signed answer: a delta from -255 to 255.
    result.value = answer["checksum_delta"].Signed(-255, 255);
  } else if (answer.Has("length")) {
    result.kind = EcAnswer::Kind::Length;
    result.value = static_cast<int64_t>(answer["length"].Unsigned(0, 0xFFFF));
  } else if (answer.Has("raw")) {
    result.kind = EcAnswer::Kind::Raw;
    result.bytes = Buffer(answer["raw"]);
  } else if (answer.Has("nack")) {
    const JsonField nack = answer["nack"];
    // A JSON value compared with a literal is equal only when it is that string; any number or
    // object falls through to the message.
    if (nack.value() == "address") {
      result.kind = EcAnswer::Kind::NackAddress;
    } else if (nack.value() == "data") {
      result.kind = EcAnswer::Kind::NackData;
    } else {
      nack.Expected("\"address\" or \"data\"");
    }
  } else {
    result.kind = EcAnswer::Kind::Stretch;
    result.value = static_cast<int64_t>(answer["stretch_us"].Unsigned(0, kMaxStretchUs));
  }
  return result;
}

// An empty "respond" list is accepted and scripts no answers; one element can expand into many
// through fail_times.
EcScriptStep EcScript(const JsonField &step) {
  step.RequireObject({"do", "note", "respond"});
  if (!step.Has("respond")) {
    step.Fail("missing \"respond\"; expected a list of answers");
  }
  const JsonField respond = step["respond"];
  respond.RequireArray();
  EcScriptStep script;
  for (size_t i = 0; i < respond.Size(); i++) {
    AddAnswers(respond[i], script.answers);
  }
  return script;
}

I2cFaultStep I2cFaultOf(const JsonField &step) {
  step.RequireObject({"do", "note", "bus_busy_us", "timeout", "arbitration_lost", "rx_extra_bytes",
                      "clr_fifo_stuck"});
  // Counts the members other than "do" and "note"; since RequireObject has refused unknown names,
  // these are fault names. {"do": "i2c_fault", "note": "x", "timeout": true} gives 3 - 1 - 1 = 1.
  const size_t given = step.value().size() - 1 - (step.Has("note") ? 1 : 0);
  if (given != 1) {
    step.Expected("exactly one fault: bus_busy_us, timeout, arbitration_lost, rx_extra_bytes "
                  "or clr_fifo_stuck");
  }
  // The flag faults must be written true; false is refused, not read as "no fault".
  auto flag = [&](const char *name) {
    if (!step[name].Bool()) {
      step[name].Expected("true");
    }
  };
  I2cFaultStep result{};
  if (step.Has("bus_busy_us")) {
    // Bus busy for 1 to 10,000,000 microseconds; the number is the fault's second member, which
    // the flag faults leave at 0.
    result.fault = {I2cFault::Kind::BusBusy, step["bus_busy_us"].Unsigned(1, kMaxStretchUs)};
  } else if (step.Has("timeout")) {
    flag("timeout");
    result.fault = {I2cFault::Kind::Timeout, 0};
  } else if (step.Has("arbitration_lost")) {
    flag("arbitration_lost");
    result.fault = {I2cFault::Kind::ArbitrationLost, 0};
  } else if (step.Has("rx_extra_bytes")) {
    result.fault = {I2cFault::Kind::RxExtraBytes, step["rx_extra_bytes"].Unsigned(1, 255)};
  } else {
    flag("clr_fifo_stuck");
    result.fault = {I2cFault::Kind::ClrFifoStuck, 0};
  }
  return result;
}

// A stall takes a length and exactly one point: "access": N, or "when" with an optional
// "occurrence".
StallStep StallOf(const JsonField &step) {
  step.RequireObject({"do", "note", "for_us", "access", "when", "occurrence"});
  if (!step.Has("for_us")) {
    step.Fail("missing \"for_us\": how long the processor stalls, in microseconds");
  }
  if (step.Has("access") == step.Has("when")) {
    step.Fail("expected one point of the next command: \"access\": N (before its N-th register "
              "access) or \"when\": \"bus_held\" or \"rx_fifo_full\"");
  }
  StallStep result;
  // The length is stored in kMicrosecond units: "for_us": 250 becomes 250 * kMicrosecond.
  result.stall.length = step["for_us"].Unsigned(1, kMaxStallUs) * kMicrosecond;
  if (step.Has("access")) {
    if (step.Has("occurrence")) {
      step["occurrence"].Fail("counts the times the state of \"when\" comes about; give "
                              "\"when\" instead of \"access\"");
    }
    result.stall.count = step["access"].Unsigned(1, kMaxStallCount);
    return result;
  }
  const JsonField when = step["when"];
  // A name that is not a string becomes "", which the branches below compare against the trigger
  // names.
  const std::string name = when.value().is_string() ? when.value().get<std::string>() : "";
  if (name == StallTriggerName(ProcessorStall::Trigger::BusHeld)) {
    result.stall.trigger = ProcessorStall::Trigger::BusHeld;
  } else if (name == StallTriggerName(ProcessorStall::Trigger::RxFifoFull)) {
    result.stall.trigger = ProcessorStall::Trigger::RxFifoFull;
  } else {
    when.Expected("\"bus_held\" or \"rx_fifo_full\"");
  }
  // Without "occurrence" the count keeps its default from the StallStep.
  if (step.Has("occurrence")) {
    result.stall.count = step["occurrence"].Unsigned(1, kMaxStallCount);
  }
  return result;
}

MutexStep Mutex(const JsonField &step) {
  step.RequireObject({"do", "note", "id", "value", "release_after_us"});
  if (!step.Has("id") || !step.Has("value")) {
    step.Fail("missing \"id\" or \"value\"; expected {\"id\": N, \"value\": V}");
  }
  MutexStep mutex;
  // Ids from 0 to 254 are accepted, so the cast loses nothing.
  mutex.id = static_cast<uint8_t>(step["id"].Unsigned(0, 254));
  // A value of 0 is what a free mutex reads: writing it takes nothing.
  mutex.value = static_cast<uint8_t>(step["value"].Unsigned(1, 0xFF));
  if (step.Has("release_after_us")) {
    // From zero to 1,000,000,000 microseconds, stored in kMicrosecond units; when absent,
    // releaseAfter keeps its default.
    mutex.releaseAfter = step["release_after_us"].Unsigned(0, 1'000'000'000) * kMicrosecond;
  }
  return mutex;
}

// Only "mmio_record" is accepted; the message points at "protocol" when it is present, and at the
// whole step when it is missing.
InstallStep Install(const JsonField &step) {
  step.RequireObject({"do", "note", "protocol"});
  if (!step.Has("protocol") || step["protocol"].value() != "mmio_record") {
    (step.Has("protocol") ? step["protocol"] : step).Expected("\"protocol\": \"mmio_record\"");
  }
  return InstallStep{"mmio_record"};
}

StartImageStep StartImage(const JsonField &step) {
  step.RequireObject({"do", "note", "image", "command_line"});
  if (!step.Has("image")) {
    step.Fail("missing \"image\": the application image's file");
  }
  // An empty image name is refused; a command line must be representable in UCS-2, or Ucs2FromUtf8
  // gives a false result and the step is refused.
  StartImageStep start{step["image"].String(), std::nullopt};
  if (start.image.empty()) {
    step["image"].Expected("a file name or path");
  }
  if (step.Has("command_line")) {
    start.commandLine = step["command_line"].String();
    if (!Ucs2FromUtf8(*start.commandLine)) {
      step["command_line"].Expected("text of characters up to U+FFFF (UCS-2)");
    }
  }
  return start;
}

EcStateExpectation EcState(const JsonField &ec) {
  ec.RequireObject({"gpio", "regions", "last_set"});
  EcStateExpectation state;
  if (ec.Has("gpio")) {
    // Member names are numbers up to the limit given here, so the casts to uint8_t below keep
    // their value; each level is 0 to 255.
    ec["gpio"].ForEachNumberedMember(0xFF, [&](uint64_t number, const JsonField &level) {
      state.gpio[static_cast<uint8_t>(number)] = static_cast<uint8_t>(level.Unsigned(0, 0xFF));
    });
  }
  if (ec.Has("regions")) {
    // Four regions of 64 KiB: region index 0 to 3 in bits 23:16.
    ec["regions"].ForEachNumberedMember(0x3FFFF, [&](uint64_t address, const JsonField &bytes) {
      // A null entry is stored as nullopt, unlike a byte string, which is capped at kMaxBuffer
      // bytes.
      state.regions[static_cast<uint32_t>(address)] =
          bytes.IsNull() ? std::nullopt : std::optional<std::vector<uint8_t>>(Buffer(bytes));
    });
  }
  if (ec.Has("last_set")) {
    ec["last_set"].ForEachNumberedMember(0xFFFF, [&](uint64_t code, const JsonField &payload) {
      // The payload is read with Bytes() directly, without Buffer's size cap.
      state.lastSet[static_cast<uint16_t>(code)] = payload.Bytes();
    });
  }
  return state;
}

// The forms are tried in order: pool_outstanding, ec, then event. The first two return at once,
// and their RequireObject refuses any other key, so {"do": "expect", "pool_outstanding": 0,
// "times": 1} is refused.
ExpectStep Expect(const JsonField &step) {
  ExpectStep expect;
  // The step as written, kept for the failure message.
  expect.text = step.value().dump();
  if (step.Has("pool_outstanding")) {
    step.RequireObject({"do", "note", "pool_outstanding"});
    expect.poolOutstanding = step["pool_outstanding"].Unsigned(0, UINT64_MAX);
    return expect;
  }
  if (step.Has("ec")) {
    step.RequireObject({"do", "note", "ec"});
    expect.ec = EcState(step["ec"]);
    return expect;
  }
  if (!step.Has("event")) {
    step.Fail("missing \"event\"; expected {\"event\": KIND, ...fields}, "
              "{\"pool_outstanding\": N} or {\"ec\": {...}}");
  }
  const JsonField event = step["event"];
  // A non-string kind finds no shape and gets the same message as an unknown or unexpectable one.
  const EventShape *shape =
      event.value().is_string() ? FindEventShape(event.value().get<std::string>()) : nullptr;
  if (shape == nullptr || !shape->expectable) {
    event.Expected("an event kind (" + ExpectableKinds() + ")");
  }
  expect.kind = shape->kind;
  // An empty textField means the kind has no text, so contains and matches are unknown fields for
  // it and get the unknown-field message.
  const bool hasText = *shape->textField != '\0';
  // Members are visited in the order written (the document is an ordered_json); each has already
  // been read once, because the builder refuses a duplicate key.
  for (auto it = step.value().begin(); it != step.value().end(); ++it) {
    const std::string &name = it.key();
    const JsonField field = step[name];
    if (name == "do" || name == "note" || name == "event") {
      continue;
    }
    if (name == "times") {
      // times may be 0, so an expect can ask that an event never occurred.
      expect.times = field.Unsigned(0, UINT64_MAX);
      continue;
    }
    if (hasText && (name == "contains" || name == "matches")) {
      TextPattern pattern{field.String(), nullptr};
      if (name == "matches") {
        // With logging off, a bad pattern reaches the user only through field.Fail, with RE2's own
        // error text.
        re2::RE2::Options options;
        options.set_log_errors(false);
        // Held through a shared pointer to const, so copies of the ExpectStep share one compiled
        // expression.
        auto regex = std::make_shared<const re2::RE2>(pattern.text, options);
        if (!regex->ok()) {
          field.Fail("not a regular expression: " + regex->error());
        }
        pattern.regex = std::move(regex);
      }
      expect.patterns.push_back(std::move(pattern));
      continue;
    }
    // An unknown name is refused with the kind's field names, plus contains and matches when it
    // has text.
    const FieldShape *known = shape->Field(name);
    if (known == nullptr) {
      std::string names;
      for (const FieldShape &candidate : shape->fields) {
        names += (names.empty() ? "" : ", ") + std::string(candidate.name);
      }
      if (hasText) {
        names += std::string(names.empty() ? "" : ", ") + "contains, matches";
      }
      field.Fail("a " + expect.kind + " event has no field \"" + name + "\"; " +
                 (names.empty() ? std::string("it has none") : "its fields: " + names));
    }
    // Checked now; kept as written, for messages. Matching normalises both sides.
    RequireFieldValue(known->type, field);
    expect.fields[name] = field.value();
  }
  return expect;
}

// Where the other driver's ExitBootServices notification sits.
NotificationPlace Caller(const JsonField &caller) {
  // Both members are optional; one left out keeps the NotificationPlace default.
  caller.RequireObject({"tpl", "registered"});
  NotificationPlace place;
  if (caller.Has("tpl")) {
    const JsonField tpl = caller["tpl"];
    const std::string name = tpl.value().is_string() ? tpl.value().get<std::string>() : "";
    if (name == "TPL_CALLBACK" || name == "TPL_NOTIFY") {
      place.tpl = name == "TPL_CALLBACK" ? TPL_CALLBACK : TPL_NOTIFY;
    } else {
      tpl.Expected("\"TPL_CALLBACK\" or \"TPL_NOTIFY\"");
    }
  }
  if (caller.Has("registered")) {
    const JsonField registered = caller["registered"];
    const std::string name =
        registered.value().is_string() ? registered.value().get<std::string>() : "";
    if (name == "before_driver" || name == "after_driver") {
      place.registeredFirst = name == "before_driver";
    } else {
      registered.Expected("\"before_driver\" or \"after_driver\"");
    }
  }
  return place;
}

// Declared ahead: ParseStep calls it for the "during" list of exit_boot_services.
std::vector<Step> Steps(const JsonField &list, Phase &phase);

// Records the step's path and note, then dispatches on "do". Phase is shared with the sibling
// steps, so the one-boot and one-exit rules hold across the whole list; "do" values other than the
// ten listed, or not strings, are refused.
Step ParseStep(const JsonField &field, Phase &phase) {
  if (!field.value().is_object()) {
    field.Expected("a step object with \"do\"");
  }
  const char *kKinds = "boot, ec_command, exit_boot_services, ec, i2c_fault, stall, mutex, "
                       "install, start_image, expect";
  if (!field.Has("do")) {
    field.Fail(std::string("missing \"do\"; expected one of: ") + kKinds);
  }
  Step step;
  step.path = field.path();
  if (field.Has("note")) {
    step.note = field["note"].String();
  }
  const JsonField kind = field["do"];
  const std::string name = kind.value().is_string() ? kind.value().get<std::string>() : "";
  if (name == "boot") {
    field.RequireObject({"do", "note"});
    if (phase.nested || phase.booted) {
      kind.Fail(phase.nested ? "power-on cannot happen inside ExitBootServices"
                             : "the board is already powered on (one boot per scenario)");
    }
    phase.booted = true;
    step.action = BootStep{};
  } else if (name == "ec_command") {
    step.action = EcCommand(field);
  } else if (name == "exit_boot_services") {
    field.RequireObject({"do", "note", "during", "caller"});
    if (phase.nested || phase.exited) {
      kind.Fail(phase.nested ? "ExitBootServices cannot be signalled from its own notification"
                             : "ExitBootServices was already signalled");
    }
    if (!phase.booted) {
      kind.Fail("ExitBootServices before power-on: expected a boot step before it");
    }
    // Marked before the "during" steps are parsed; the nested copy carries booted and exited, and
    // its nested flag refuses boot, exit and start_image inside.
    phase.exited = true;
    ExitBootServicesStep exit;
    if (field.Has("during")) {
      // A copy, so the nested list cannot change the outer phase.
      Phase inside = phase;
      inside.nested = true;
      exit.during = Steps(field["during"], inside);
    }
    // "caller" only places the notification that runs "during", so it is refused without "during".
    if (field.Has("caller")) {
      if (!field.Has("during")) {
        field["caller"].Fail("places the notification that runs the \"during\" steps; give "
                             "\"during\" too");
      }
      exit.place = Caller(field["caller"]);
    }
    step.action = std::move(exit);
  } else if (name == "ec") {
    step.action = EcScript(field);
  } else if (name == "i2c_fault") {
    step.action = I2cFaultOf(field);
  } else if (name == "stall") {
    step.action = StallOf(field);
  } else if (name == "mutex") {
    step.action = Mutex(field);
  } else if (name == "install") {
    step.action = Install(field);
  } else if (name == "start_image") {
    if (phase.nested) {
      kind.Fail("an image cannot be started from an ExitBootServices notification");
    }
    step.action = StartImage(field);
  } else if (name == "expect") {
    step.action = Expect(field);
  } else {
    kind.Expected(std::string("one of: ") + kKinds);
  }
  return step;
}

// The list must be an array; an empty one gives no steps. ParseScenario refuses that at the top
// level, but an empty "during" is accepted.
std::vector<Step> Steps(const JsonField &list, Phase &phase) {
  list.RequireArray();
  std::vector<Step> steps;
  for (size_t i = 0; i < list.Size(); i++) {
    steps.push_back(ParseStep(list[i], phase));
  }
  return steps;
}

} // namespace

// Shared by a scenario's ec_command steps and by other callers of ec_command, each field naming
// its own place in messages. A block write returns as soon as its block is read, without looking
// at "output".
EcCommandStep ParseEcCommand(const JsonField &code, const EcCommandFields &fields) {
  EcCommandStep command;
  command.code = static_cast<uint32_t>(code.Unsigned(0, 0xFFFFFFFF));

  if (fields.block != nullptr) {
    if (command.code != kBlockWriteCode) {
      fields.block->Fail("only the block write 0x3E10 takes a block");
    }
    if (fields.input != nullptr) {
      fields.input->Fail("give either \"input\" or \"block\", not both");
    }
    command.block = true;
    command.blockAddress = static_cast<uint32_t>(fields.blockAddress->Unsigned(0, 0xFFFFFFFF));
    // Without "data", the block is the counting pattern of "length" bytes, at most kMaxBuffer.
    command.blockData = fields.blockData != nullptr
                            ? Buffer(*fields.blockData)
                            : BlockPattern(fields.blockLength->Unsigned(0, kMaxBuffer));
    return command;
  }

  const size_t inputNeeded = InputRecordSize(command.code);
  // A null input counts as none. A longer input than the command reads is accepted; a shorter one
  // is refused.
  if (fields.input != nullptr && !fields.input->IsNull()) {
    const JsonField &input = *fields.input;
    if (command.code == kBlockWriteCode) {
      input.Fail("the block-write record holds a host address; give \"block\" instead");
    }
    command.input = Buffer(input);
    if (command.input->size() < inputNeeded) {
      input.Fail("command " + Hex(command.code, 4) + " reads " + std::to_string(inputNeeded) +
                 " input bytes; expected at least that many, got " +
                 std::to_string(command.input->size()));
    }
  }

  // Without "output", a zero-filled buffer of the size the command writes is given, or none when
  // it writes nothing; a null output gives no buffer even when the command writes some.
  const size_t outputNeeded = OutputRecordSize(command.code);
  if (fields.output == nullptr) {
    if (outputNeeded > 0) {
      command.output = std::vector<uint8_t>(outputNeeded, 0);
    }
    return command;
  }
  const JsonField &output = *fields.output;
  if (output.IsNull()) {
    return command;
  }
  // A size is a number or a 0x string; any other string is the buffer's bytes.
  if (output.value().is_string() && !output.value().get<std::string>().starts_with("0x")) {
    command.output = Buffer(output);
  } else if (output.value().is_number() || output.value().is_string()) {
    command.output = std::vector<uint8_t>(output.Unsigned(0, kMaxBuffer), 0);
  } else {
    output.Expected("a size, a hex string of the buffer's bytes, or null");
  }
  // A buffer smaller than the command writes is refused: a command writing 8 bytes with "output":
  // 4 fails here.
  if (command.output->size() < outputNeeded) {
    output.Fail("command " + Hex(command.code, 4) + " writes " + std::to_string(outputNeeded) +
                " output bytes; expected a buffer of at least that many, got " +
                std::to_string(command.output->size()));
  }
  return command;
}

// Each scenario starts with a fresh phase: not booted, not exited, not nested.
std::vector<Step> ParseStepsSection(const JsonField &steps) {
  Phase phase;
  return Steps(steps, phase);
}

// Byte i holds i modulo 256: a length of 300 gives 0 to 255, then 0 to 43.
std::vector<uint8_t> BlockPattern(size_t length) {
  std::vector<uint8_t> bytes(length);
  for (size_t i = 0; i < length; i++) {
    bytes[i] = static_cast<uint8_t>(i);
  }
  return bytes;
}

} // namespace vb
