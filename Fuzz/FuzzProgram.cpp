// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "FuzzProgram.h"

#include <algorithm>

namespace vb::fuzz {
namespace {

// Decode stops reading operations at sixteen, and Encode keeps only the first sixteen steps it can
// express and drops the rest.
constexpr size_t kMaxOps = 16;         // keeps one input to some tens of milliseconds
constexpr size_t kMaxNestedOps = 3;    // steps inside one ExitBootServices notification
// Only a harness with a free caller reads a 32-bit code after such a selector. Otherwise the
// selector, taken modulo the table size, picks one of the known records.
constexpr uint8_t kFreeCodeFrom = 200; // a command selector from here on reads a raw code
constexpr size_t kUnknownRecord = 4;   // buffer sizes for a code that is not a command
constexpr size_t kMaxExtraRoom = 32;   // output room beyond what the command may write
// The decoded block length is the 16-bit value modulo 1201, so a block holds 0 to 1200 bytes. The
// encoder cuts longer data to 1200 bytes.
constexpr uint32_t kMaxBlockLength = 1200;
// A script operation carries 1 + byte % 4 answers, so 1 to 4. The encoder splits a longer script
// into several script operations.
constexpr size_t kMaxAnswers = 4;
// Data and raw answers carry byte % 64 bytes, so 0 to 63. The encoder cuts longer ones to 63
// bytes.
constexpr size_t kMaxAnswerBytes = 64;
// The run compares each output byte after the command with this known fill to find bytes the
// command wrote.
constexpr uint8_t kOutputFill = 0xA5;
constexpr uint32_t kBlockWrite = EC_CMD_BLOCK_WRITE;
// Clock stretches and processor stalls, in microseconds from 16 bits: one
// value in sixteen (the top four bits set) anywhere up to the 10 s a scenario
// allows, in steps; else a usual length. A stretch is usually the microseconds
// to milliseconds an EC takes; a long one makes the controller time out and
// keeps the bus busy long after. A stall is usually up to 61 ms, past the
// controller's time-out of about 5 ms.
constexpr uint64_t kUsualStretchUs = 3000;
// A short stall is value % 0xF000 microseconds. Every value below 0xF000 is short, so it maps to
// itself, up to 61,439 us.
constexpr uint64_t kUsualStallUs = 0xF000;
constexpr uint64_t kMaxLongUs = 10'000'000;
constexpr uint16_t kLong = 0xF000;
// 10,000,000 / 4095 gives 2442 us per step. The largest long value, 0xFFFF, gives 4095 * 2442 =
// 9,999,990 us.
constexpr uint64_t kLongStepUs = kMaxLongUs / 0xFFF;
// A stall's point: any of the first 65,536 register accesses of a command, or
// one of the first eight times a state of the controller comes about.
constexpr uint16_t kStallOccurrences = 8;
// A held mutex: 0 holds it for good, up to 32 ms in microseconds, beyond that
// in steps up to the 1,000 s a scenario allows.
constexpr uint16_t kLongHold = 0x8000;
// 1,000,000,000 / 32767 gives 30,518 us per step. 0xFFFF gives 32767 * 30518, about 999.98 s.
constexpr uint64_t kLongHoldStepUs = 1'000'000'000 / 0x7FFF;
// A stuck FIFO clear: 0 for good, else in steps of 16 us up to past a second,
// beyond the driver's half-second wait for it.
constexpr uint64_t kClrFifoStepUs = 16;

// The decoded selector byte indexes Drawn's list, not this enum, so the order of pushes in Drawn
// is part of the input format.
enum class Kind { Command, Script, Fault, Mutex, Exit, Stall };

// For kBusFaults the list is Command, Fault, Mutex, Exit, Stall, so a selector of 7 gives 7 % 5 =
// 2, Mutex. Encode and decode both index this same list, which keeps them in step.
std::vector<Kind> Drawn(const Focus &focus) {
  std::vector<Kind> kinds{Kind::Command};
  if (focus.ecAnswers) {
    kinds.push_back(Kind::Script);
  }
  if (focus.busFaults) {
    kinds.push_back(Kind::Fault);
    kinds.push_back(Kind::Mutex);
  }
  if (focus.busFaults || focus.freeCaller) {
    kinds.push_back(Kind::Exit);
  }
  if (focus.busFaults) {
    kinds.push_back(Kind::Stall);
  }
  return kinds;
}

// With the top four bits set, the low twelve bits count steps: 0xF003 gives 3 * 2442 = 7326 us.
// Any other value is reduced modulo the usual length: 5000 with a usual length of 3000 gives 2000
// us.
uint64_t Microseconds(uint16_t value, uint64_t usual) {
  return (value & kLong) == kLong ? (value & ~kLong) * kLongStepUs : value % usual;
}

// This is the inverse of Microseconds, which loses precision on long lengths. A 5000 us stretch is
// at least 3000, so it becomes 0xF000 | 2 and decodes to 4884 us.
uint16_t MicrosecondsValue(uint64_t us, uint64_t usual) {
  return us < usual ? static_cast<uint16_t>(us)
                    : static_cast<uint16_t>(kLong | std::min<uint64_t>(us / kLongStepUs, 0xFFF));
}

// Reads past the end yield 0, so every byte string, even an empty one, decodes to a program.
class Reader {
public:
  Reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  uint8_t U8() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(U8() << 8 | U8()); }
  uint32_t U32() { return static_cast<uint32_t>(U16()) << 16 | U16(); }
  std::vector<uint8_t> Bytes(size_t count) {
    std::vector<uint8_t> bytes(count);
    for (auto &byte : bytes) {
      byte = U8();
    }
    return bytes;
  }

private:
  const uint8_t *data_;
  size_t size_;
  size_t at_ = 0;
};

// The encoder's byte sink writes each number most-significant byte first.
class Writer {
public:
  void U8(uint8_t value) { bytes_.push_back(value); }
  void U16(uint16_t value) {
    U8(static_cast<uint8_t>(value >> 8));
    U8(static_cast<uint8_t>(value));
  }
  void U32(uint32_t value) {
    U16(static_cast<uint16_t>(value >> 16));
    U16(static_cast<uint16_t>(value));
  }
  void Bytes(const std::vector<uint8_t> &bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }
  void Append(const Writer &other) { Bytes(other.bytes_); }
  std::vector<uint8_t> &bytes() { return bytes_; }

private:
  std::vector<uint8_t> bytes_;
};

// The bytes read are the selector, the nulls byte and the extra-room byte, then either the block
// fields or the input record. A raw code missing from the table gets 4-byte input and output
// records.
CommandOp DecodeCommand(Reader &in, const Focus &focus) {
  const auto &shapes = CallerRecords();
  CommandOp op;
  uint8_t selector = in.U8();
  op.code = (focus.freeCaller && selector >= kFreeCodeFrom) ? in.U32()
                                                            : shapes[selector % shapes.size()].code;
  uint8_t nulls = in.U8();
  uint8_t extra = in.U8();
  const CallerRecord *shape = FindCallerRecord(op.code);
  size_t inputSize = shape != nullptr ? shape->input : kUnknownRecord;
  // The output buffer gets 0 to 31 bytes of room past what the record needs.
  size_t outputSize = (shape != nullptr ? shape->output : kUnknownRecord) + extra % kMaxExtraRoom;
  // Without a free caller the nulls byte is still read but ignored: a pointer is NULL exactly when
  // its record has no bytes.
  bool inputNull = focus.freeCaller ? (nulls & 1) != 0 : inputSize == 0;
  bool outputNull = focus.freeCaller ? (nulls & 2) != 0 : shape->output == 0;
  if (!outputNull) {
    op.output = std::vector<uint8_t>(outputSize, kOutputFill);
  }
  if (inputNull) {
    return op;
  }
  // A block write reads no input record: it reads the address, the length and the data, and the
  // run builds the record around them.
  if (op.code == kBlockWrite) {
    op.block = true;
    op.blockAddress = in.U32();
    op.blockData = in.Bytes(in.U16() % (kMaxBlockLength + 1));
    return op;
  }
  op.input = in.Bytes(inputSize);
  return op;
}

ScriptOp DecodeScript(Reader &in) {
  ScriptOp op;
  // The 16-bit value is read for every kind, including the NACKs, so the encoder must always write
  // it.
  size_t count = 1 + in.U8() % kMaxAnswers;
  for (size_t i = 0; i < count; i++) {
    EcAnswer answer{static_cast<EcAnswer::Kind>(in.U8() % 8), {}, 0};
    uint16_t value = in.U16();
    switch (answer.kind) {
    case EcAnswer::Kind::Data:
    case EcAnswer::Kind::Raw:
      answer.bytes = in.Bytes(in.U8() % kMaxAnswerBytes);
      break;
    case EcAnswer::Kind::ChecksumDelta:
      // The delta ranges from 1 to 255 and is never 0.
      answer.value = value % 255 + 1;
      break;
    case EcAnswer::Kind::Status:
    case EcAnswer::Kind::Length:
      answer.value = value;
      break;
    case EcAnswer::Kind::Stretch:
      answer.value = static_cast<int64_t>(Microseconds(value, kUsualStretchUs));
      break;
    case EcAnswer::Kind::NackAddress:
    case EcAnswer::Kind::NackData:
      break;
    }
    op.answers.push_back(answer);
  }
  return op;
}

FaultOp DecodeFault(Reader &in) {
  // The 16-bit value is read whatever the kind, so an input's layout does not depend on the kind.
  FaultOp op{{static_cast<I2cFault::Kind>(in.U8() % 5), 0}};
  uint16_t value = in.U16();
  switch (op.fault.kind) {
  case I2cFault::Kind::BusBusy:
    op.fault.value = value % 3000;
    break;
  case I2cFault::Kind::ClrFifoStuck:
    // The largest value, 65535 * 16 = 1,048,560 us, runs past a second.
    op.fault.value = value * kClrFifoStepUs; // 0: for good
    break;
  case I2cFault::Kind::RxExtraBytes:
    op.fault.value = 1 + value % 255;
    break;
  case I2cFault::Kind::Timeout:
  case I2cFault::Kind::ArbitrationLost:
    break;
  }
  return op;
}

StallOp DecodeStall(Reader &in) {
  StallOp op{{static_cast<ProcessorStall::Trigger>(in.U8() % 3), 1, 0}};
  const uint16_t point = in.U16();
  // The count is 1-based. An access point ranges from 1 to 65,536, and a state's occurrence from 1
  // to 8.
  op.stall.count =
      1 + (op.stall.trigger == ProcessorStall::Trigger::Access ? point : point % kStallOccurrences);
  op.stall.length = Microseconds(in.U16(), kUsualStallUs) * kMicrosecond;
  return op;
}

// The selector byte is read first and then the kind's own fields. A nested call reads an Exit's
// count byte but decodes nothing after it, and the outer loop then drops that empty Exit.
Op DecodeOp(Reader &in, const Focus &focus, bool nested) {
  const std::vector<Kind> kinds = Drawn(focus);
  switch (kinds[in.U8() % kinds.size()]) {
  case Kind::Command:
    return Op{DecodeCommand(in, focus)};
  case Kind::Script:
    return Op{DecodeScript(in)};
  case Kind::Fault:
    return Op{DecodeFault(in)};
  case Kind::Stall:
    return Op{DecodeStall(in)};
  case Kind::Mutex: {
    MutexOp op;
    op.value = in.U8();
    if (op.value == 0) {
      op.value = 0x42; // writing 0 takes nothing
    }
    const uint16_t hold = in.U16();
    if (hold != 0) {
      // Values below 0x8000 are microseconds, up to 32,767. With bit 15 set, the low fifteen bits
      // count 30,518 us steps.
      const uint64_t us = (hold & kLongHold) != 0 ? (hold & ~kLongHold) * kLongHoldStepUs : hold;
      op.holdFor = us * kMicrosecond;
    }
    return Op{op};
  }
  case Kind::Exit: {
    ExitOp op;
    // The count byte is consumed even when nested, so the bytes that follow stay aligned.
    size_t count = in.U8() % (kMaxNestedOps + 1);
    for (size_t i = 0; i < count && !nested; i++) {
      Op inner = DecodeOp(in, focus, true);
      if (!std::holds_alternative<ExitOp>(inner.action)) {
        op.during.push_back(std::move(inner));
      }
    }
    return Op{op};
  }
  }
  return Op{CommandOp{}};
}

// --- encoding: the exact mirror of the decoding above

uint8_t Selector(const Focus &focus, Kind kind) {
  const std::vector<Kind> kinds = Drawn(focus);
  return static_cast<uint8_t>(std::find(kinds.begin(), kinds.end(), kind) - kinds.begin());
}

bool Drawable(const Focus &focus, Kind kind) {
  const std::vector<Kind> kinds = Drawn(focus);
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// This returns false without writing when the code is not in the table and the caller is not free,
// so the step is dropped. A code outside the table is written as selector 200 followed by the
// 32-bit code.
bool EncodeCommand(Writer &out, const EcCommandStep &step, const Focus &focus) {
  const auto &shapes = CallerRecords();
  auto known = std::find_if(shapes.begin(), shapes.end(),
                            [&](const CallerRecord &shape) { return shape.code == step.code; });
  if (known == shapes.end() && !focus.freeCaller) {
    return false;
  }
  out.U8(Selector(focus, Kind::Command));
  if (known != shapes.end()) {
    out.U8(static_cast<uint8_t>(known - shapes.begin()));
  } else {
    out.U8(kFreeCodeFrom);
    out.U32(step.code);
  }
  const CallerRecord *shape = known != shapes.end() ? &*known : nullptr;
  // A block write always has input and never output. Without a free caller, these flags are
  // recomputed from the record sizes, as the decoder does.
  bool inputNull = !step.block && !step.input;
  bool outputNull = step.block || !step.output;
  if (!focus.freeCaller) {
    inputNull = shape->input == 0;
    outputNull = shape->output == 0;
  }
  out.U8(static_cast<uint8_t>((inputNull ? 1 : 0) | (outputNull ? 2 : 0)));
  size_t need = shape != nullptr ? shape->output : kUnknownRecord;
  size_t given = step.output ? step.output->size() : need;
  // The extra room is capped at 31, so the decoder's % 32 gives back the same room.
  out.U8(static_cast<uint8_t>(given > need ? std::min(given - need, kMaxExtraRoom - 1) : 0));
  if (inputNull) {
    return true;
  }
  if (step.code == kBlockWrite) {
    std::vector<uint8_t> data = step.blockData;
    data.resize(std::min<size_t>(data.size(), kMaxBlockLength));
    out.U32(step.blockAddress);
    out.U16(static_cast<uint16_t>(data.size()));
    out.Bytes(data);
    return true;
  }
  std::vector<uint8_t> input = step.input.value_or(std::vector<uint8_t>{});
  // The input is padded with zeros or cut to the record size the decoder will read.
  input.resize(shape != nullptr ? shape->input : kUnknownRecord);
  out.Bytes(input);
  return true;
}

void EncodeScript(Writer &out, const EcScriptStep &step, const Focus &focus) {
  for (size_t from = 0; from < step.answers.size(); from += kMaxAnswers) {
    size_t count = std::min(kMaxAnswers, step.answers.size() - from);
    out.U8(Selector(focus, Kind::Script));
    out.U8(static_cast<uint8_t>(count - 1));
    for (size_t i = from; i < from + count; i++) {
      const EcAnswer &answer = step.answers[i];
      out.U8(static_cast<uint8_t>(answer.kind));
      int64_t value = answer.value;
      // The decoder adds one after % 255, so a delta of 5 is written as 4 and decodes to 5.
      if (answer.kind == EcAnswer::Kind::ChecksumDelta) {
        value = ((value % 256 + 256) % 256 + 255) % 256; // decodes back to the same delta mod 256
      } else if (answer.kind == EcAnswer::Kind::Stretch) {
        value = MicrosecondsValue(static_cast<uint64_t>(value), kUsualStretchUs);
      }
      out.U16(static_cast<uint16_t>(value));
      if (answer.kind == EcAnswer::Kind::Data || answer.kind == EcAnswer::Kind::Raw) {
        std::vector<uint8_t> bytes = answer.bytes;
        bytes.resize(std::min(bytes.size(), kMaxAnswerBytes - 1));
        out.U8(static_cast<uint8_t>(bytes.size()));
        out.Bytes(bytes);
      }
    }
  }
}

size_t EncodeSteps(Writer &out, const std::vector<Step> &steps, const Focus &focus, bool nested,
                   size_t limit);

// This returns false for a step the focus does not draw, or one the format cannot express, and
// then writes nothing to out.
bool EncodeStep(Writer &out, const Step &step, const Focus &focus, bool nested) {
  if (const auto *command = std::get_if<EcCommandStep>(&step.action)) {
    return EncodeCommand(out, *command, focus);
  }
  if (const auto *script = std::get_if<EcScriptStep>(&step.action)) {
    if (!Drawable(focus, Kind::Script)) {
      return false;
    }
    EncodeScript(out, *script, focus);
    return true;
  }
  if (const auto *fault = std::get_if<I2cFaultStep>(&step.action)) {
    if (!Drawable(focus, Kind::Fault)) {
      return false;
    }
    out.U8(Selector(focus, Kind::Fault));
    out.U8(static_cast<uint8_t>(fault->fault.kind));
    uint64_t value = fault->fault.value;
    if (fault->fault.kind == I2cFault::Kind::ClrFifoStuck) {
      // A nonzero length is kept at one step or more so that it does not turn into 0, which means
      // stuck for good. For example, 40 us becomes 2 steps, which decodes to 32 us.
      value = value == 0 ? 0 : std::max<uint64_t>(1, value / kClrFifoStepUs);
    } else if (fault->fault.kind == I2cFault::Kind::RxExtraBytes) {
      // The decoder adds one back.
      value = value == 0 ? 0 : value - 1;
    }
    // A bus-busy value is not reduced here; the decoder's % 3000 does that.
    out.U16(static_cast<uint16_t>(std::min<uint64_t>(value, 0xFFFF)));
    return true;
  }
  if (const auto *stall = std::get_if<StallStep>(&step.action)) {
    if (!Drawable(focus, Kind::Stall)) {
      return false;
    }
    const ProcessorStall &point = stall->stall;
    const uint64_t most =
        point.trigger == ProcessorStall::Trigger::Access ? 0xFFFF : kStallOccurrences - 1;
    out.U8(Selector(focus, Kind::Stall));
    out.U8(static_cast<uint8_t>(point.trigger));
    out.U16(static_cast<uint16_t>(std::min(point.count - 1, most)));
    out.U16(MicrosecondsValue(point.length / kMicrosecond, kUsualStallUs));
    return true;
  }
  if (const auto *mutex = std::get_if<MutexStep>(&step.action)) {
    if (!Drawable(focus, Kind::Mutex)) {
      return false;
    }
    out.U8(Selector(focus, Kind::Mutex));
    out.U8(mutex->value);
    uint16_t hold = 0; // for good
    if (mutex->releaseAfter) {
      // Any release time becomes at least 1 us, because 0 would decode as held for good.
      const Nanos us = std::max<Nanos>(*mutex->releaseAfter / kMicrosecond, 1);
      hold = us < kLongHold
                 ? static_cast<uint16_t>(us)
                 : static_cast<uint16_t>(kLongHold | std::min<Nanos>(us / kLongHoldStepUs, 0x7FFF));
    }
    out.U16(hold);
    return true;
  }
  if (const auto *exit = std::get_if<ExitBootServicesStep>(&step.action)) {
    if (!Drawable(focus, Kind::Exit) || nested) {
      return false;
    }
    // The inner steps go to their own writer first, because their count must come before them. The
    // count is at most three, and a nested Exit is refused.
    Writer inner;
    size_t count = EncodeSteps(inner, exit->during, focus, true, kMaxNestedOps);
    out.U8(Selector(focus, Kind::Exit));
    out.U8(static_cast<uint8_t>(count));
    out.Append(inner);
    return true;
  }
  return false; // boot (every program starts with it), install, expect
}

// Each step is encoded into a scratch writer and appended only if it succeeds. Steps past the
// limit are skipped.
size_t EncodeSteps(Writer &out, const std::vector<Step> &steps, const Focus &focus, bool nested,
                   size_t limit) {
  size_t count = 0;
  for (const Step &step : steps) {
    Writer one;
    if (count < limit && EncodeStep(one, step, focus, nested)) {
      out.Append(one);
      count++;
    }
  }
  return count;
}

} // namespace

Program Decode(const uint8_t *data, size_t size, const Focus &focus) {
  Reader in(data, size);
  Program program;
  // Bit 0: the platform flag says earlier firmware set the EC bus up, and it
  // did. Bit 1: the EC bus is guarded by a hardware mutex.
  uint8_t flags = in.U8();
  program.ecBusSetUpEarlier = (flags & 1) != 0;
  if ((flags & 2) != 0) {
    uint8_t id = in.U8();
    uint8_t owner = in.U8();
    // An owner byte of 0 becomes 1.
    program.ecBusMutex = MutexConfig{id, static_cast<uint8_t>(owner == 0 ? 1 : owner)};
  }
  // Operations are read until the bytes run out or sixteen have been read. A trailing partial
  // operation still decodes, with its missing bytes read as 0.
  while (!in.Empty() && program.ops.size() < kMaxOps) {
    program.ops.push_back(DecodeOp(in, focus, false));
  }
  return program;
}

std::vector<uint8_t> Encode(const Scenario &scenario, const Focus &focus) {
  Writer out;
  // A board with no PCD flag is encoded as not set up earlier.
  const bool setUpEarlier = scenario.board.pcdEcBusInitialized.value_or(false);
  out.U8(static_cast<uint8_t>((setUpEarlier ? 1 : 0) | (scenario.board.ecBusMutex ? 2 : 0)));
  if (scenario.board.ecBusMutex) {
    out.U8(scenario.board.ecBusMutex->id);
    out.U8(scenario.board.ecBusMutex->owner);
  }
  EncodeSteps(out, scenario.steps, focus, false, kMaxOps);
  return out.bytes();
}

} // namespace vb::fuzz
