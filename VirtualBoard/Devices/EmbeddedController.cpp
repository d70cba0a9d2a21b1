#include "Devices/EmbeddedController.h"

#include "Core/Hex.h"
#include "Devices/EcCommands.h"

#include <algorithm>

namespace vb {
namespace {

constexpr uint8_t kPrefix = 0xDA;
constexpr uint8_t kVersion = 0x03;
constexpr size_t kRequestHeader = 9;
constexpr size_t kResponseHeader = 10;
constexpr size_t kChunkHeader = 5;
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

// Stores the byte that makes bytes 2 .. 9 + N of the response, as the host
// reads them (0xFF past the end), sum to 0; N is the frame's length field.
void Balance(std::vector<uint8_t> &frame) {
  size_t n = (size_t{frame[6]} << 8) | frame[7];
  uint8_t sum = 0;
  for (size_t i = 2; i < kResponseHeader + n; i++) {
    if (i != 3) {
      sum = static_cast<uint8_t>(sum + (i < frame.size() ? frame[i] : 0xFF));
    }
  }
  frame[3] = static_cast<uint8_t>(0x100 - sum);
}

std::vector<uint8_t> ResponseFrame(uint16_t status, const std::vector<uint8_t> &data) {
  size_t n = data.size() & 0xFFFF;
  std::vector<uint8_t> frame(kResponseHeader + n, 0);
  frame[4] = static_cast<uint8_t>(status >> 8);
  frame[5] = static_cast<uint8_t>(status);
  frame[6] = static_cast<uint8_t>(n >> 8);
  frame[7] = static_cast<uint8_t>(n);
  std::copy_n(data.begin(), n, frame.begin() + kResponseHeader);
  Balance(frame);
  return frame;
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
      machine_.ModelReport("ec", "read with no request written before it in the transaction");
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
  const std::vector<uint8_t> &frame = request_;
  std::optional<uint16_t> code;
  if (frame.size() >= 5) {
    code = static_cast<uint16_t>((frame[3] << 8) | frame[4]);
  }
  std::vector<uint8_t> payload;
  if (frame.size() > kRequestHeader) {
    payload.assign(frame.begin() + kRequestHeader, frame.end());
  }

  uint16_t status = 0;
  std::string error;
  uint8_t sum = 0;
  for (size_t i = 1; i < frame.size(); i++) {
    sum = static_cast<uint8_t>(sum + frame[i]);
  }
  if (frame.size() < kRequestHeader) {
    status = kEcStatusBadFrame;
    error = "frame shorter than its header";
  } else if (frame[0] != kPrefix) {
    status = kEcStatusBadFrame;
    error = "prefix";
  } else if (frame[1] != kVersion) {
    status = kEcStatusBadFrame;
    error = "version";
  } else if (sum != 0) {
    status = kEcStatusBadChecksum;
    error = "checksum";
  } else if (((size_t{frame[7]} << 8) | frame[8]) != payload.size()) {
    status = kEcStatusBadFrame;
    error = "length field does not match the payload";
  }
  bool valid = status == 0;

  bool refused = answer_ && answer_->kind == EcAnswer::Kind::Status;
  std::vector<uint8_t> data;
  if (valid && !refused) {
    status = Execute(*code, payload, data, error);
  }

  // Member by member: cheaper than an object built from a nested list.
  Event event = Event::object();
  event["command"] = code ? Event(Hex(*code, 4)) : Event(nullptr);
  event["payload"] = HexBytes(payload);
  event["valid"] = valid;
  if (!error.empty()) {
    event["error"] = error;
  }
  if (answer_) {
    event["scripted"] = AnswerName(answer_->kind);
  }
  machine_.trace().Emit("ec_request", std::move(event));

  if (!answer_) {
    response_ = ResponseFrame(status, data);
  } else {
    switch (answer_->kind) {
    case EcAnswer::Kind::Data:
      response_ = ResponseFrame(0, answer_->bytes);
      break;
    case EcAnswer::Kind::Status:
      response_ = ResponseFrame(static_cast<uint16_t>(answer_->value), {});
      break;
    case EcAnswer::Kind::ChecksumDelta:
      response_ = ResponseFrame(status, data);
      response_[3] = static_cast<uint8_t>(response_[3] + answer_->value);
      break;
    case EcAnswer::Kind::Length:
      response_ = ResponseFrame(status, data);
      response_[6] = static_cast<uint8_t>(answer_->value >> 8);
      response_[7] = static_cast<uint8_t>(answer_->value);
      Balance(response_);
      break;
    case EcAnswer::Kind::Raw:
      response_ = answer_->bytes;
      break;
    case EcAnswer::Kind::NackAddress:
    case EcAnswer::Kind::NackData:
    case EcAnswer::Kind::Stretch:
      response_ = ResponseFrame(status, data);
      break;
    }
  }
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
  size_t count = payload[4];
  if (payload.size() != kChunkHeader + count || payload[1] != count + 3) {
    error = "chunk length";
    return kEcStatusInvalidParam;
  }
  std::optional<size_t> index = RegionIndex(payload[0]);
  if (!index) {
    error = "region code";
    return kEcStatusInvalidParam;
  }
  const auto field = static_cast<uint16_t>(payload[2] | (payload[3] << 8));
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

void EmbeddedController::Finish() {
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
