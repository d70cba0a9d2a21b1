// SPDX-License-Identifier: BSD-2-Clause-Patent
// The EC model driven as a bus master would: request frames in, response
// frames out, through the I2cSlave interface only.
#include "BoardFixture.h"
#include "Core/Hex.h"
#include "HexBytes.h"
#include "Devices/EcCommands.h"
#include "Devices/EmbeddedController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace vb {
namespace {

// A well-formed request frame.
std::vector<uint8_t> Request(uint16_t code, const std::vector<uint8_t> &payload = {}) {
  // Layout: 0xDA prefix, version 0x03, checksum at index 2, command big-endian at 3..4, bytes 5..6
  // left zero, payload length big-endian at 7..8, then the payload.
  std::vector<uint8_t> frame(9 + payload.size(), 0);
  frame[0] = 0xDA;
  frame[1] = 0x03;
  frame[3] = static_cast<uint8_t>(code >> 8);
  frame[4] = static_cast<uint8_t>(code);
  frame[7] = static_cast<uint8_t>(payload.size() >> 8);
  frame[8] = static_cast<uint8_t>(payload.size());
  std::copy(payload.begin(), payload.end(), frame.begin() + 9);
  // The sum runs from byte 1 while byte 2 is still zero, and byte 2 then becomes its complement.
  // For 0x3E01: 03+3E+01 = 0x42, and 0x100-0x42 = 0xBE, giving DA03BE3E0100000000. A sum of 0
  // makes 0x100, which the cast turns into 0.
  uint8_t sum = std::accumulate(frame.begin() + 1, frame.end(), uint8_t{0});
  frame[2] = static_cast<uint8_t>(0x100 - sum);
  return frame;
}

// Status is big-endian at bytes 4..5, the data length at 6..7, and the data starts at byte 10. The
// accessors do no bounds checks, so they are only called on responses that read at least 10 +
// Length() bytes.
struct Response {
  std::vector<uint8_t> bytes;
  uint16_t Status() const { return static_cast<uint16_t>((bytes[4] << 8) | bytes[5]); }
  uint16_t Length() const { return static_cast<uint16_t>((bytes[6] << 8) | bytes[7]); }
  std::vector<uint8_t> Data() const { return {bytes.begin() + 10, bytes.begin() + 10 + Length()}; }
  // Bytes 2 .. 9 + N sum to 0, as the host checks.
  bool ChecksumHolds() const {
    // The uint8_t accumulator wraps modulo 256. In the worked example, bytes 2..11 are 00 B8 00 00
    // 00 02 00 00 12 34, and B8+02+12+34 = 0x100, which wraps to 0.
    return std::accumulate(bytes.begin() + 2, bytes.begin() + 10 + Length(), uint8_t{0}) == 0;
  }
};

// One exchange as the host runs it: start, the frame, repeated start, read
// `read` bytes, stop. Empty bytes when the address or a byte was refused.
Response Exchange(EmbeddedController &ec, const std::vector<uint8_t> &frame, size_t read,
                  Nanos &stretch) {
  Response response;
  // If the address or any frame byte is not acknowledged, the loop stops and no read follows, so
  // bytes stays empty.
  bool acked = ec.Start(false);
  for (size_t i = 0; acked && i < frame.size(); i++) {
    acked = ec.Write(frame[i]);
  }
  if (acked) {
    EXPECT_TRUE(ec.Start(true));
    for (size_t i = 0; i < read; i++) {
      // Stretch is summed before each read byte into the caller's total; only the first byte is
      // expected to carry any.
      stretch += ec.StretchBefore(true);
      response.bytes.push_back(ec.Read());
    }
  }
  // Stop is sent on every path, refusals included, so the model always sees the transaction end.
  ec.Stop();
  return response;
}

// machine_ and config_ are declared before ec_, so they exist when ec_ is built from them. Changes
// to config_ after construction reach only an EmbeddedController built afterwards.
class EcModel : public ::testing::Test {
protected:
  // The default of 64 bytes reads past any answer used here; bytes beyond the response come back
  // as 0xFF.
  Response Exchange(const std::vector<uint8_t> &frame, size_t read = 64) {
    return vb::Exchange(ec_, frame, read, lastStretch_);
  }
  // Returns an empty Event when no request has been recorded yet.
  Event LastRequest() {
    auto events = machine_.trace().OfKind("ec_request");
    return events.empty() ? Event() : events.back();
  }

  Machine machine_;
  EcConfig config_;
  EmbeddedController ec_{machine_, config_};
  Nanos lastStretch_ = 0;
};

TEST_F(EcModel, AnswersTheWorkedExampleAndIdlesPastTheEnd) {
  EXPECT_EQ(Request(0x3E01), Bytes("DA03BE3E0100000000"));
  // 14 bytes: a 10-byte header, 2 data bytes, and 2 bytes read past the end, which come back as
  // FF.
  Response r = Exchange(Request(0x3E01), 14);
  EXPECT_EQ(HexBytes(r.bytes), "000000B80000000200001234FFFF");
  Event request = LastRequest();
  EXPECT_EQ(request["command"], "0x3E01");
  EXPECT_EQ(request["payload"], "");
  EXPECT_EQ(request["valid"], true);
}

// Input-only commands are skipped, and each payload is zero-filled to its declared length. The
// version answer is the default text, which may be shorter than answerLength.
TEST_F(EcModel, EveryReadCommandGetsAWellFormedAnswerOfItsSize) {
  for (const auto &info : EcCommandTable()) {
    if (info.InputOnly()) {
      continue;
    }
    SCOPED_TRACE(Hex(info.code, 4));
    Response r = Exchange(Request(info.code, std::vector<uint8_t>(info.payloadLength, 0)));
    EXPECT_EQ(r.Status(), 0);
    EXPECT_TRUE(r.ChecksumHolds());
    if (info.code == kEcVersion) {
      std::string version = kEcDefaultVersion;
      EXPECT_EQ(r.Data(), std::vector<uint8_t>(version.begin(), version.end()));
      EXPECT_LE(r.Length(), info.answerLength);
    } else {
      EXPECT_EQ(r.Length(), info.answerLength);
    }
  }
}

// last_set keeps only the newest payload per command, so 0x0052 shows 02 after two sends.
TEST_F(EcModel, InputOnlyCommandsAnswerWithNoDataAndKeepTheirLastPayload) {
  Response r = Exchange(Request(0x0021, Bytes("123456789A")));
  EXPECT_EQ(r.Status(), 0);
  EXPECT_EQ(r.Length(), 0);
  EXPECT_TRUE(r.ChecksumHolds());
  Exchange(Request(0x0052, Bytes("01")));
  Exchange(Request(0x0052, Bytes("02")));
  EXPECT_EQ(ec_.State()["last_set"],
            (nlohmann::ordered_json{{"0x0021", "123456789A"}, {"0x0052", "02"}}));
}

TEST_F(EcModel, ConfiguredAnswersAndVersionReplaceTheSamples) {
  config_.answers[0x3E01] = Bytes("AB");
  config_.version = "1.2";
  // A fresh model is needed because ec_ was already built from the earlier config_.
  EmbeddedController ec(machine_, config_);
  Nanos stretch = 0;
  EXPECT_EQ(vb::Exchange(ec, Request(0x3E01), 64, stretch).Data(), Bytes("AB"));
  // The answer data is the bytes of the configured version text.
  EXPECT_EQ(vb::Exchange(ec, Request(kEcVersion), 64, stretch).Data(), Bytes("312E32"));
}

TEST_F(EcModel, RefusesBadRequestsWithAStatusAndChangesNothing) {
  struct Case {
    const char *name;
    std::vector<uint8_t> frame;
    uint16_t status;
    bool valid;
  };
  // Payload 0701 would set GPIO 7 to 1; the check after the loop that GPIO 7 is still 0 proves no
  // refused frame was carried out.
  std::vector<uint8_t> setGpio = Request(kEcSetGpio, Bytes("0701"));
  // Copies the frame and replaces one byte. Changing byte 1 also breaks the checksum, yet the
  // expected status is bad frame, so framing is judged before the checksum.
  auto with = [](std::vector<uint8_t> frame, size_t index, uint8_t value) {
    frame[index] = value;
    return frame;
  };
  std::vector<uint8_t> longer = setGpio;
  // Appending 0x00 leaves the sum unchanged, so only the length mismatch is wrong.
  longer.push_back(0x00); // one byte more than the length field says; still sums to 0
  // Dropping the last payload byte (0x01) lowers the sum by 1; raising byte 2 by 1 restores it.
  std::vector<uint8_t> shorter(setGpio.begin(), setGpio.end() - 1);
  shorter[2] = static_cast<uint8_t>(shorter[2] + 1); // keeps the sum at 0
  // valid is false for framing and checksum faults, and true for frames that parse but are refused
  // for their command or payload.
  const Case cases[] = {
      {"prefix", with(setGpio, 0, 0xDB), kEcStatusBadFrame, false},
      {"version", with(setGpio, 1, 0x02), kEcStatusBadFrame, false},
      {"checksum", with(setGpio, 2, static_cast<uint8_t>(setGpio[2] + 1)), kEcStatusBadChecksum,
       false},
      {"length field above the payload", shorter, kEcStatusBadFrame, false},
      {"length field below the payload", longer, kEcStatusBadFrame, false},
      {"short frame", Bytes("DA03"), kEcStatusBadFrame, false},
      {"unknown command", Request(0x3E04), kEcStatusInvalidCommand, true},
      {"payload too short", Request(kEcSetGpio, Bytes("07")), kEcStatusInvalidParam, true},
      {"block write with unknown region", Request(kEcBlockWrite, Bytes("050400000111")),
       kEcStatusInvalidParam, true},
      {"block write with C mismatch", Request(kEcBlockWrite, Bytes("040400000211")),
       kEcStatusInvalidParam, true},
  };
  // Every refusal answers with a non-zero status, zero data, a balanced checksum, and an error
  // recorded on the request.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Response r = Exchange(c.frame);
    EXPECT_NE(r.Status(), 0);
    EXPECT_EQ(r.Status(), c.status);
    EXPECT_EQ(r.Length(), 0);
    EXPECT_TRUE(r.ChecksumHolds());
    EXPECT_EQ(LastRequest()["valid"], c.valid);
    EXPECT_TRUE(LastRequest().contains("error"));
  }
  EXPECT_EQ(ec_.Gpio(7), 0);
  EXPECT_EQ(ec_.State()["regions"], nlohmann::ordered_json::object());
  EXPECT_EQ(ec_.State()["last_set"], nlohmann::ordered_json::object());
}

TEST_F(EcModel, KeepsGpioLevels) {
  // Payload FF03 sets pin 0xFF to 3. Pin 5 is set and then cleared, and the state lists only 0xFF,
  // so pins at level 0 are left out of it.
  EXPECT_EQ(Exchange(Request(kEcSetGpio, Bytes("0501"))).Status(), 0);
  EXPECT_EQ(Exchange(Request(kEcSetGpio, Bytes("FF03"))).Status(), 0);
  EXPECT_EQ(Exchange(Request(kEcGetGpio, Bytes("05"))).Data(), Bytes("01"));
  EXPECT_EQ(Exchange(Request(kEcGetGpio, Bytes("06"))).Data(), Bytes("00"));
  EXPECT_EQ(Exchange(Request(kEcSetGpio, Bytes("0500"))).Status(), 0);
  EXPECT_EQ(ec_.State()["gpio"], (nlohmann::ordered_json{{"0xFF", 3}}));
  // config_.gpio seeds the starting levels of a newly built model.
  config_.gpio[9] = 1;
  EmbeddedController configured(machine_, config_);
  EXPECT_EQ(configured.Gpio(9), 1);
}

TEST_F(EcModel, BlockWritesLandInTheirRegion) {
  std::vector<uint8_t> data(40);
  std::iota(data.begin(), data.end(), uint8_t{1});
  // 0x00020100, 40 bytes: region 0x13, offset 0x0100 flagged, then the rest.
  std::vector<uint8_t> first = Bytes("132000811D");
  first.insert(first.end(), data.begin(), data.begin() + 29);
  std::vector<uint8_t> second = Bytes("130E1D010B");
  second.insert(second.end(), data.begin() + 29, data.end());
  EXPECT_EQ(Exchange(Request(kEcBlockWrite, first)).Status(), 0);
  EXPECT_EQ(Exchange(Request(kEcBlockWrite, second)).Status(), 0);
  EXPECT_EQ(ec_.Region(0x13, 0x100, 40), data);
  EXPECT_EQ(ec_.State()["regions"], (nlohmann::ordered_json{{"0x00020100", HexBytes(data)}}));
  // An empty chunk is accepted and writes nothing.
  EXPECT_EQ(Exchange(Request(kEcBlockWrite, Bytes("0403000000"))).Status(), 0);
  EXPECT_EQ(ec_.State()["regions"].size(), 1u);
}

TEST_F(EcModel, ChunksAtTheRegionEndReadBit15AsTheMoreFlag) {
  // 0x0000FFF8, 20 bytes as a host splits it at the 64 KiB boundary: the
  // first field is 0xFFF8, which the EC reads as "more" at offset 0x7FF8.
  EXPECT_EQ(Exchange(Request(kEcBlockWrite, Bytes("040BF8FF08 0102030405060708"))).Status(), 0);
  // Region 6 at offset 0 is reported as address 0x00010000, right after region 4's 64 KiB.
  EXPECT_EQ(Exchange(Request(kEcBlockWrite, Bytes("060F00000C 090A0B0C0D0E0F1011121314"))).Status(),
            0);
  EXPECT_EQ(HexBytes(ec_.Region(0x04, 0x7FF8, 8)), "0102030405060708");
  EXPECT_EQ(HexBytes(ec_.Region(0x04, 0xFFF8, 8)), "0000000000000000");
  EXPECT_EQ(HexBytes(ec_.Region(0x06, 0, 12)), "090A0B0C0D0E0F1011121314");
  EXPECT_EQ(ec_.State()["regions"],
            (nlohmann::ordered_json{{"0x00007FF8", "0102030405060708"},
                                    {"0x00010000", "090A0B0C0D0E0F1011121314"}}));
}

// A chunk as the host sends it: region code, C + 3, the offset field least-
// significant byte first, C and C data bytes.
std::vector<uint8_t> Chunk(uint8_t region, uint16_t field, uint8_t count) {
  // count + 3 is computed in 8 bits, so a count above 252 wraps.
  std::vector<uint8_t> payload = {region, static_cast<uint8_t>(count + 3),
                                  static_cast<uint8_t>(field), static_cast<uint8_t>(field >> 8),
                                  count};
  // The data bytes are filled with 0xA5.
  payload.resize(payload.size() + count, 0xA5);
  return payload;
}

// Bit 15 of a chunk's offset field is the flag or the offset's own: the
// chunks after it tell, and the model says so when bit 15 was (or, with no
// continuation, may have been) part of an offset.
TEST_F(EcModel, ReportsWhereBit15OfAnOffsetCannotHaveBeenTheFlag) {
  struct Sent {
    uint8_t region;
    uint16_t field;
    uint8_t count;
  };
  struct Case {
    const char *name;
    std::vector<Sent> chunks;
    std::vector<const char *> reports; // a part of each `model` event, in order
  };
  const Case cases[] = {
      {"below 0x8000: the flag", {{0x13, 0x8100, 29}, {0x13, 0x811D, 29}, {0x13, 0x013A, 6}}, {}},
      {"a retried chunk", {{0x13, 0x8100, 29}, {0x13, 0x8100, 29}, {0x13, 0x011D, 11}}, {}},
      {"from 0x8100: the last chunk still announces more",
       {{0x13, 0x8100, 29}, {0x13, 0x811D, 29}, {0x13, 0x813A, 6}},
       {"none came before the end of the run: if bit 15 was part of its offsets, its 64 bytes "
        "were sent to 0x00028100 and are stored 32 KiB lower, from 0x00020100"}},
      {"across 0x8000",
       {{0x04, 0xFFF0, 29}, {0x04, 0x800D, 11}},
       {"offset field 0x800D continues the write at 0x0000800D, so bit 15 is part of the offsets "
        "from here on"}},
      {"into the next region",
       {{0x04, 0xFFF8, 8}, {0x06, 0x0000, 12}},
       {"chunk at 0x00010000 continues the write before it, so bit 15 of that write's offsets was "
        "part of them: its 8 bytes were sent to 0x0000FFF8 and are stored 32 KiB lower, from "
        "0x00007FF8"}},
      {"a chunk elsewhere",
       {{0x04, 0x9000, 2}, {0x04, 0x0200, 2}},
       {"but the next chunk goes to 0x00000200: if bit 15 was part of its offsets, its 2 bytes "
        "were sent to 0x00009000"}},
  };
  // A fresh Machine and model for each case keep one case's reports out of the next.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Machine machine;
    EmbeddedController ec(machine, config_);
    for (const Sent &chunk : c.chunks) {
      Nanos stretch = 0;
      vb::Exchange(ec, Request(kEcBlockWrite, Chunk(chunk.region, chunk.field, chunk.count)), 10,
                   stretch);
    }
    // EndRun lets the model judge the final chunk, which has no successor; the "from 0x8100"
    // report can only come then.
    ec.EndRun();
    const auto reports = machine.trace().OfKind("model");
    ASSERT_EQ(reports.size(), c.reports.size()) << TraceLines(machine.trace());
    for (size_t i = 0; i < reports.size(); i++) {
      EXPECT_EQ(reports[i]["device"], "ec");
      // Each expected text only needs to appear within the event's message.
      EXPECT_NE(reports[i]["what"].get<std::string>().find(c.reports[i]), std::string::npos)
          << reports[i]["what"];
    }
  }
}

TEST_F(EcModel, ScriptedAnswersTakeOneExchangeEach) {
  using Kind = EcAnswer::Kind;
  // Each scripted answer is used by one exchange, in order; once the list is used up, normal
  // answers return.
  ec_.Script({{Kind::Data, Bytes("AB"), 0},
              {Kind::Status, {}, 5},
              {Kind::ChecksumDelta, {}, 1},
              {Kind::Length, {}, 1},
              {Kind::Raw, Bytes("0102"), 0},
              {Kind::NackAddress, {}, 0},
              {Kind::NackData, {}, 0},
              {Kind::Stretch, {}, 500}});
  std::vector<uint8_t> ask = Request(0x3E01);

  Response data = Exchange(ask);
  EXPECT_EQ(data.Status(), 0);
  EXPECT_EQ(data.Data(), Bytes("AB"));
  EXPECT_TRUE(data.ChecksumHolds());

  // The scripted status answers a set-GPIO request, so the check on GPIO 2 shows a refused request
  // is not carried out.
  Response status = Exchange(Request(kEcSetGpio, Bytes("0201")));
  EXPECT_EQ(status.Status(), 5);
  EXPECT_EQ(status.Length(), 0);
  EXPECT_TRUE(status.ChecksumHolds());
  EXPECT_EQ(ec_.Gpio(2), 0) << "a refused request is not carried out";

  Response delta = Exchange(ask);
  EXPECT_EQ(delta.Data(), Bytes("1234"));
  // ChecksumDelta 1 leaves the normal 1234 data but makes bytes 2..11 sum to 1.
  EXPECT_EQ(std::accumulate(delta.bytes.begin() + 2, delta.bytes.begin() + 12, uint8_t{0}), 1);

  Response length = Exchange(ask);
  // Length 1 cuts the answer to its first data byte.
  EXPECT_EQ(length.Length(), 1);
  EXPECT_EQ(length.Data(), Bytes("12"));
  EXPECT_TRUE(length.ChecksumHolds()) << "balanced over the bytes the length covers";

  Response raw = Exchange(ask, 4);
  // Raw bytes are sent as given, and the read runs on into FF.
  EXPECT_EQ(raw.bytes, Bytes("0102FFFF"));

  EXPECT_TRUE(Exchange(ask).bytes.empty()) << "address not acknowledged";
  EXPECT_TRUE(Exchange(ask).bytes.empty()) << "request byte not acknowledged";

  lastStretch_ = 0;
  Response stretched = Exchange(ask);
  // The scripted 500 µs replaces the configured stretch for that one exchange.
  EXPECT_EQ(lastStretch_, 500 * kMicrosecond);
  EXPECT_EQ(stretched.Data(), Bytes("1234"));

  // Unreceived requests make no event; the rest do.
  EXPECT_EQ(machine_.trace().OfKind("ec_request").size(), 6u);
  lastStretch_ = 0;
  Response normal = Exchange(ask);
  EXPECT_EQ(normal.Data(), Bytes("1234"));
  // With the script used up, the stretch is config_.stretchUs again.
  EXPECT_EQ(lastStretch_, config_.stretchUs * kMicrosecond);
}

// Writes are never stretched; only the first read byte waits, here 20 µs, and the next read byte
// does not.
TEST_F(EcModel, StretchesOnlyBeforeTheFirstAnswerByte) {
  ec_.Start(false);
  for (uint8_t byte : Request(0x3E01)) {
    EXPECT_EQ(ec_.StretchBefore(false), 0u);
    ec_.Write(byte);
  }
  ec_.Start(true);
  EXPECT_EQ(ec_.StretchBefore(true), 20 * kMicrosecond);
  ec_.Read();
  EXPECT_EQ(ec_.StretchBefore(true), 0u);
  ec_.Stop();
}

TEST_F(EcModel, ReportsAReadWithNoRequestBeforeIt) {
  EXPECT_TRUE(ec_.Start(true));
  // A read with no request before it returns 0xFF and yields exactly one model report.
  EXPECT_EQ(ec_.Read(), 0xFF);
  ec_.Stop();
  auto reports = machine_.trace().OfKind("model");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["device"], "ec");
  // A request whose answer nobody reads is still carried out.
  ec_.Start(false);
  for (uint8_t byte : Request(kEcSetGpio, Bytes("0401"))) {
    ec_.Write(byte);
  }
  ec_.Stop();
  // The GPIO level is set even though the answer was never read.
  EXPECT_EQ(ec_.Gpio(4), 1);
}

} // namespace
} // namespace vb
