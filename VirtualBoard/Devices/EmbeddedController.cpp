// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Devices/EmbeddedController.h"

#include "Core/Hex.h"
#include "Devices/EcCommands.h"

#include <algorithm>

namespace vb {
namespace {

constexpr uint8_t kPrefix = 0xDA;
constexpr uint8_t kVersion = 0x03;

// The request frame, byte by byte: prefix, version, checksum, command (2), two
// zero bytes, payload length (2), payload. Bytes from kRequestSummedFrom to
// the end sum to 0.
constexpr size_t kRequestPrefixAt = 0;
constexpr size_t kRequestVersionAt = 1;
constexpr size_t kRequestCommandAt = 3;
constexpr size_t kRequestLengthAt = 7;
constexpr size_t kRequestHeader = 9; // where the payload starts
constexpr size_t kRequestSummedFrom = 1;

// The response frame: two bytes of the EC's own, a zero byte, checksum,
// status (2), data length N (2), two zero bytes, N data bytes. Bytes from
// kResponseSummedFrom to the end of the data sum to 0.
constexpr size_t kResponseChecksumAt = 3;
constexpr size_t kResponseStatusAt = 4;
constexpr size_t kResponseLengthAt = 6;
constexpr size_t kResponseHeader = 10; // where the data starts
constexpr size_t kResponseSummedFrom = 2;

// A block-write chunk (the payload of 0x3E10): region code, C + 3, the offset
// field (2, least-significant byte first), C, then C data bytes.
constexpr size_t kChunkRegionAt = 0;
constexpr size_t kChunkSizeAt = 1; // C + 3: what follows it
constexpr size_t kChunkFieldAt = 2;
constexpr size_t kChunkCountAt = 4;
constexpr size_t kChunkHeader = 5; // where the data starts
constexpr uint16_t kMoreChunks = 0x8000;
constexpr uint8_t kRegionCodes[] = {0x04, 0x06, 0x13, 0x14};

std::optional<size_t> RegionIndex(uint8_t code) {
  for (size_t i = 0; i < std::size(kRegionCodes); i++) {
    if (kRegionCodes[i] == code) {
      return i;
    }
  }
  return std::nullopt;
}

// Frame fields are most-significant byte first.
uint16_t ReadField(const std::vector<uint8_t> &frame, size_t at) {
  return static_cast<uint16_t>((frame[at] << 8) | frame[at + 1]);
}
void WriteField(std::vector<uint8_t> &frame, size_t at, uint16_t value) {
  frame[at] = static_cast<uint8_t>(value >> 8);
  frame[at + 1] = static_cast<uint8_t>(value);
}

// Stores the checksum that makes the response's summed bytes, as the host
// reads them (0xFF past the end), sum to 0; N is the frame's length field.
void Balance(std::vector<uint8_t> &frame) {
  const size_t n = ReadField(frame, kResponseLengthAt);
  uint8_t sum = 0;
  for (size_t i = kResponseSummedFrom; i < kResponseHeader + n; i++) {
    if (i != kResponseChecksumAt) {
      sum = static_cast<uint8_t>(sum + (i < frame.size() ? frame[i] : 0xFF));
    }
  }
  frame[kResponseChecksumAt] = static_cast<uint8_t>(0x100 - sum);
}

std::vector<uint8_t> ResponseFrame(uint16_t status, const std::vector<uint8_t> &data) {
  const auto n = static_cast<uint16_t>(data.size() & 0xFFFF);
  std::vector<uint8_t> frame(kResponseHeader + n, 0);
  WriteField(frame, kResponseStatusAt, status);
  WriteField(frame, kResponseLengthAt, n);
  std::copy_n(data.begin(), n, frame.begin() + kResponseHeader);
  Balance(frame);
  return frame;
}

// A request frame as the EC reads it when the write ends.
struct Request {
  std::optional<uint16_t> code; // once the frame reaches that far
  std::vector<uint8_t> payload; // the bytes after the header
  uint16_t status = 0;          // the EC's: a malformed frame's, later the command's
  std::string error;            // why the status is not 0
};

// Checks the frame as the EC does: its header, prefix, version, checksum and
// that the length field matches what arrived.
Request ParseRequest(const std::vector<uint8_t> &frame) {
  Request request;
  if (frame.size() >= kRequestCommandAt + 2) {
    request.code = ReadField(frame, kRequestCommandAt);
  }
  if (frame.size() > kRequestHeader) {
    request.payload.assign(frame.begin() + kRequestHeader, frame.end());
  }
  uint8_t sum = 0;
  for (size_t i = kRequestSummedFrom; i < frame.size(); i++) {
    sum = static_cast<uint8_t>(sum + frame[i]);
  }
  if (frame.size() < kRequestHeader) {
    request.status = kEcStatusBadFrame;
    request.error = "frame shorter than its header";
  } else if (frame[kRequestPrefixAt] != kPrefix) {
    request.status = kEcStatusBadFrame;
    request.error = "prefix";
  } else if (frame[kRequestVersionAt] != kVersion) {
    request.status = kEcStatusBadFrame;
    request.error = "version";
  } else if (sum != 0) {
    request.status = kEcStatusBadChecksum;
    request.error = "checksum";
  } else if (ReadField(frame, kRequestLengthAt) != request.payload.size()) {
    request.status = kEcStatusBadFrame;
    request.error = "length field does not match the payload";
  }
  return request;
}

const char *AnswerName(EcAnswer::Kind kind) {
  switch (kind) {
  case EcAnswer::Kind::Data:
    return "data";
  case EcAnswer::Kind::Status:
    return "status";
  case EcAnswer::Kind::ChecksumDelta:
    return "checksum_delta";
  case EcAnswer::Kind::Length:
    return "length";
  case EcAnswer::Kind::Raw:
    return "raw";
  case EcAnswer::Kind::NackAddress:
    return "nack_address";
  case EcAnswer::Kind::NackData:
    return "nack_data";
  case EcAnswer::Kind::Stretch:
    return "stretch_us";
  }
  return "";
}

// The response a scripted answer gives to a request that ended with `status`
// and `data`: a replacement, or the normal response spoilt.
std::vector<uint8_t> ScriptedResponse(const EcAnswer &answer, uint16_t status,
                                      const std::vector<uint8_t> &data) {
  std::vector<uint8_t> response;
  switch (answer.kind) {
  case EcAnswer::Kind::Data:
    return ResponseFrame(0, answer.bytes);
  case EcAnswer::Kind::Status:
    return ResponseFrame(static_cast<uint16_t>(answer.value), {});
  case EcAnswer::Kind::ChecksumDelta:
    response = ResponseFrame(status, data);
    response[kResponseChecksumAt] =
        static_cast<uint8_t>(response[kResponseChecksumAt] + answer.value);
    return response;
  case EcAnswer::Kind::Length:
    response = ResponseFrame(status, data);
    WriteField(response, kResponseLengthAt, static_cast<uint16_t>(answer.value));
    Balance(response);
    return response;
  case EcAnswer::Kind::Raw:
    return answer.bytes;
  case EcAnswer::Kind::NackAddress:
  case EcAnswer::Kind::NackData:
  case EcAnswer::Kind::Stretch:
    break;
  }
  return ResponseFrame(status, data);
}

} // namespace

EmbeddedController::EmbeddedController(Machine &machine, const EcConfig &config)
    : machine_(machine), config_(config) {
  for (const auto &[number, level] : config.gpio) {
    gpio_[number] = level;
  }
}

bool EmbeddedController::Start(bool read) {
  if (receiving_) {
    EndOfWrite();
  }
  if (read) {
    if (!responseReady_) {
      machine_.ModelReport(Name(), "read with no request written before it in the transaction");
    }
    return true;
  }
  // A new exchange: it takes the next scripted answer, whatever becomes of it.
  request_.clear();
  response_.clear();
  responseReady_ = false;
  stretchDue_ = false;
  answer_.reset();
  if (!script_.empty()) {
    answer_ = script_.front();
    script_.pop_front();
  }
  if (answer_ && answer_->kind == EcAnswer::Kind::NackAddress) {
    return false;
  }
  receiving_ = true;
  return true;
}

bool EmbeddedController::Write(uint8_t byte) {
  if (!receiving_) {
    return false;
  }
  if (answer_ && answer_->kind == EcAnswer::Kind::NackData) {
    receiving_ = false;
    return false;
  }
  request_.push_back(byte);
  return true;
}

uint8_t EmbeddedController::Read() {
  uint8_t byte = readPosition_ < response_.size() ? response_[readPosition_] : 0xFF;
  readPosition_++;
  return byte;
}

void EmbeddedController::Stop() {
  if (receiving_) {
    EndOfWrite(); // carried out; nobody reads the answer
  }
  receiving_ = false;
  responseReady_ = false;
  response_.clear();
  readPosition_ = 0;
  stretchDue_ = false;
  answer_.reset();
}

Nanos EmbeddedController::StretchBefore(bool read) {
  if (!read || !stretchDue_ || readPosition_ != 0) {
    return 0;
  }
  stretchDue_ = false;
  int64_t us = config_.stretchUs;
  if (answer_ && answer_->kind == EcAnswer::Kind::Stretch) {
    us = answer_->value > 0 ? answer_->value : 0;
  }
  return static_cast<Nanos>(us) * kMicrosecond;
}

void EmbeddedController::Script(const std::vector<EcAnswer> &answers) {
  script_.insert(script_.end(), answers.begin(), answers.end());
}

void EmbeddedController::EndOfWrite() {
  receiving_ = false;
  Request request = ParseRequest(request_);
  const bool valid = request.status == 0;
  const bool refused = answer_ && answer_->kind == EcAnswer::Kind::Status;
  std::vector<uint8_t> data;
  if (valid && !refused) {
    request.status = Execute(*request.code, request.payload, data, request.error);
  }

  Trace::Writer event = machine_.trace().Write("ec_request");
  event.Add("command", request.code ? Trace::Value::Hex(*request.code, 4) : nullptr)
      .Add("payload", Trace::Value::HexBytes(request.payload))
      .Add("valid", valid);
  if (!request.error.empty()) {
    event.Add("error", request.error);
  }
  if (answer_) {
    event.Add("scripted", AnswerName(answer_->kind));
  }
  event.Emit();

  response_ = answer_ ? ScriptedResponse(*answer_, request.status, data)
                      : ResponseFrame(request.status, data);
  responseReady_ = true;
  readPosition_ = 0;
  stretchDue_ = true;
}

uint16_t EmbeddedController::Execute(uint16_t code, const std::vector<uint8_t> &payload,
                                     std::vector<uint8_t> &data, std::string &error) {
  const EcCommandInfo *info = FindEcCommand(code);
  if (info == nullptr) {
    error = "unknown command";
    return kEcStatusInvalidCommand;
  }
  if (code == kEcBlockWrite) {
    return BlockWrite(payload, error);
  }
  if (payload.size() != info->payloadLength) {
    error = "payload length";
    return kEcStatusInvalidParam;
  }
  if (code == kEcSetGpio) {
    gpio_[payload[0]] = payload[1];
  }
  if (info->InputOnly()) {
    lastPayload_[code] = payload;
    return 0;
  }
  data = ReadAnswer(code, payload);
  return 0;
}

uint16_t EmbeddedController::BlockWrite(const std::vector<uint8_t> &payload, std::string &error) {
  if (payload.size() < kChunkHeader) {
    error = "chunk shorter than its header";
    return kEcStatusInvalidParam;
  }
  size_t count = payload[kChunkCountAt];
  if (payload.size() != kChunkHeader + count || payload[kChunkSizeAt] != count + 3) {
    error = "chunk length";
    return kEcStatusInvalidParam;
  }
  std::optional<size_t> index = RegionIndex(payload[kChunkRegionAt]);
  if (!index) {
    error = "region code";
    return kEcStatusInvalidParam;
  }
  // The one field sent least-significant byte first.
  const auto field =
      static_cast<uint16_t>(payload[kChunkFieldAt] | (payload[kChunkFieldAt + 1] << 8));
  uint32_t offset = field & ~uint32_t{kMoreChunks};
  for (size_t i = 0; i < count; i++) {
    regions_[*index][offset + i] = payload[kChunkHeader + i];
  }
  FollowChunk(*index, field, count);
  return 0;
}

void EmbeddedController::FollowChunk(size_t region, uint16_t field, size_t count) {
  const uint32_t stored = field & ~uint32_t{kMoreChunks};
  OpenWrite next{region, field, field, stored, count, count, false};
  if (openWrite_) {
    const OpenWrite &open = *openWrite_;
    if (region == open.region && field == open.lastField && count == open.lastCount) {
      return; // the same chunk again: a retry
    }
    // Where the next chunk starts if bit 15 was the flag, and if it was the offset's.
    const uint32_t flagEnd = open.lastStored + static_cast<uint32_t>(open.lastCount);
    const uint32_t fullEnd = open.lastField + static_cast<uint32_t>(open.lastCount);
    const bool asFlagged = region == open.region && stored == flagEnd;
    // The field equals where the write goes on only with bit 15 as the offset's.
    const bool acrossHalf = region == open.region && flagEnd >= kMoreChunks && field == flagEnd;
    if (asFlagged || acrossHalf) {
      next = open;
      if (acrossHalf && !open.resolved) {
        machine_.ModelReport(
            Name(), "block-write chunk with offset field " + Hex(field, 4) +
                        " continues the write at " + Hex((region << 16) | field, 8) +
                        ", so bit 15 is part of the offsets from here on; read as \"more chunks "
                        "follow\", this chunk's " +
                        std::to_string(count) +
                        " bytes and those after it in the write are stored 32 KiB lower, from " +
                        Hex((region << 16) | stored, 8));
        next.resolved = true;
      }
      next.lastField = field;
      next.lastStored = stored;
      next.lastCount = count;
      next.total += count;
    } else if (fullEnd >= kRegionSize && region == open.region + 1 &&
               stored == fullEnd - kRegionSize) {
      if (!open.resolved) {
        machine_.ModelReport(Name(), "block-write chunk at " + Hex((region << 16) | stored, 8) +
                                         " continues the write before it, so bit 15 of that "
                                         "write's offsets was part of them: " +
                                         WhereStored(open));
      }
    } else {
      ReportUnfinishedWrite("the next chunk goes to " + Hex((region << 16) | stored, 8));
    }
  }
  if ((field & kMoreChunks) != 0) {
    openWrite_ = next;
  } else {
    openWrite_.reset();
  }
}

std::string EmbeddedController::WhereStored(const OpenWrite &write) {
  const auto base = static_cast<uint32_t>(write.region << 16);
  return "its " + std::to_string(write.total) + " bytes were sent to " +
         Hex(base | write.firstField, 8) + " and are stored 32 KiB lower, from " +
         Hex(base | (write.firstField & ~uint32_t{kMoreChunks}), 8);
}

void EmbeddedController::ReportUnfinishedWrite(const std::string &instead) {
  if (openWrite_->resolved) {
    openWrite_.reset(); // its bit 15 was reported as the offsets' already
    return;
  }
  machine_.ModelReport(Name(),
                       "the block write with offset field " + Hex(openWrite_->firstField, 4) +
                           " announced more chunks (bit 15), but " + instead +
                           ": if bit 15 was part of its offsets, " + WhereStored(*openWrite_));
  openWrite_.reset();
}

void EmbeddedController::EndRun() {
  if (openWrite_) {
    ReportUnfinishedWrite("none came before the end of the run");
  }
}

std::vector<uint8_t> EmbeddedController::ReadAnswer(uint16_t code,
                                                    const std::vector<uint8_t> &payload) const {
  if (auto it = config_.answers.find(code); it != config_.answers.end()) {
    return it->second;
  }
  if (code == kEcGetGpio) {
    return {gpio_[payload[0]]};
  }
  if (code == kEcVersion) {
    std::string text = config_.version.value_or(kEcDefaultVersion);
    return std::vector<uint8_t>(text.begin(), text.end());
  }
  return FindEcCommand(code)->sample;
}

nlohmann::ordered_json EmbeddedController::State() const {
  nlohmann::ordered_json gpio = nlohmann::ordered_json::object();
  for (size_t n = 0; n < gpio_.size(); n++) {
    if (gpio_[n] != 0) {
      gpio[Hex(n, 2)] = gpio_[n];
    }
  }
  // Each run of consecutive written bytes under its EC address (region
  // index in bits 23:16, offset below).
  nlohmann::ordered_json regions = nlohmann::ordered_json::object();
  for (size_t index = 0; index < kRegionCount; index++) {
    const auto &written = regions_[index];
    for (auto it = written.begin(); it != written.end();) {
      uint32_t start = it->first;
      std::vector<uint8_t> run;
      while (it != written.end() && it->first == start + run.size()) {
        run.push_back(it->second);
        ++it;
      }
      regions[Hex((index << 16) | start, 8)] = HexBytes(run);
    }
  }
  nlohmann::ordered_json last = nlohmann::ordered_json::object();
  for (const auto &[code, payload] : lastPayload_) {
    last[Hex(code, 4)] = HexBytes(payload);
  }
  return {{"gpio", gpio}, {"regions", regions}, {"last_set", last}};
}

uint8_t EmbeddedController::Gpio(uint8_t number) const {
  return gpio_[number];
}

std::vector<uint8_t> EmbeddedController::Region(uint8_t region, uint32_t offset,
                                                size_t length) const {
  std::vector<uint8_t> bytes(length, 0);
  std::optional<size_t> index = RegionIndex(region);
  if (!index) {
    return bytes;
  }
  for (size_t i = 0; i < length; i++) {
    auto it = regions_[*index].find(offset + static_cast<uint32_t>(i));
    if (it != regions_[*index].end()) {
      bytes[i] = it->second;
    }
  }
  return bytes;
}

} // namespace vb
