// SPDX-License-Identifier: BSD-2-Clause-Patent
// The embedded controller: I2C slave 0x76 on controller 6.
//
// A request is one write of a frame (0xDA, version 3, checksum, command,
// 0 0, payload length, payload; most-significant byte first; bytes 1 to the
// end sum to 0). The EC takes the request when the write ends (a repeated
// start or a stop), emits `ec_request`, carries it out and prepares its
// response, which the host reads after the repeated start: two bytes of the
// EC's own (0 0), then 0, checksum, status (2), N (2), 0 0, and N data bytes;
// bytes 2 to 9 + N sum to 0. Past the end it sends 0xFF, as an idle bus
// reads. It stretches SCL while it prepares the answer, before the first
// byte read.
//
// Status values of its own: 0x0001 unknown command, 0x0003 a payload that
// does not fit the command, 0x0006 a malformed frame (prefix, version, or a
// length field that does not match what arrived), 0x0008 a bad checksum.
// A rejected request changes nothing.
//
// State: 256 GPIO levels (0x0092 sets [gpio, level], 0x0093 reads one), four
// 64 KiB block-write regions selected by the region codes 0x04, 0x06, 0x13
// and 0x14, the last payload of every input-only command, and the sample
// answers of the read commands (EcCommands.h; EcConfig overrides them).
//
// Block-write chunk (0x3E10): region code, C + 3, a 16-bit field least-
// significant byte first, C, then C data bytes. Bit 15 of the field is the
// "more chunks follow" flag and bits 14:0 are the offset in the region, as
// a flag bit in a 16-bit field reads on an EC: a chunk aimed at an offset of
// 0x8000 or more therefore lands 32 KiB lower, which the state shows. The
// sender sets bit 15 for either reason, so one chunk cannot tell which; the
// chunks that follow can. The model follows each write whose last chunk
// announced more and emits a `model` event when what comes next shows that
// bit 15 was, or may have been, part of an offset: a chunk that continues the
// write only if it was (across 0x8000, or into the next region), or no
// continuation at all (another chunk elsewhere, or the end of the run,
// EndRun()). A retried chunk (the same one again) changes nothing.
//
// Scripted answers (`ec` step) each take one exchange, counted from the start
// of its write: a NACK of the address or of the first request byte leaves the
// request unreceived; a `status` answer refuses the request (nothing done);
// the others replace or spoil the answer of a request that is carried out.
// A read in a transaction that carried no request is misuse (a `model` event).
#pragma once

#include "Core/Machine.h"
#include "Devices/EcAnswer.h"
#include "Devices/I2cSlave.h"

#include <array>
#include <deque>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vb {

constexpr uint8_t kEcAddress = 0x76;

// Initial state of the embedded controller.
struct EcConfig {
  std::map<uint8_t, uint8_t> gpio;                  // GPIO number -> level (others 0)
  std::optional<std::string> version;               // firmware version text (0x3FFF)
  std::map<uint16_t, std::vector<uint8_t>> answers; // data bytes a read command returns
  uint32_t stretchUs = 20;                          // clock stretch while it prepares an answer
};

// The EC's own status values.
constexpr uint16_t kEcStatusInvalidCommand = 0x0001;
constexpr uint16_t kEcStatusInvalidParam = 0x0003;
constexpr uint16_t kEcStatusBadFrame = 0x0006;
constexpr uint16_t kEcStatusBadChecksum = 0x0008;

class EmbeddedController : public I2cSlave {
public:
  EmbeddedController(Machine &machine, const EcConfig &config);
  std::string Name() const override { return "ec"; }
  bool Start(bool read) override;
  bool Write(uint8_t byte) override;
  uint8_t Read() override;
  void Stop() override;
  Nanos StretchBefore(bool read) override;

  // The next exchanges get these answers, then it answers normally again.
  void Script(const std::vector<EcAnswer> &answers);

  // The run ends: a block write still announcing more chunks is reported.
  void EndRun();

  // The state shown in the `end` event: GPIOs, region contents written, last values set.
  nlohmann::ordered_json State() const;

  uint8_t Gpio(uint8_t number) const;
  // Bytes written to region code `region` at `offset` (0 where nothing was written).
  std::vector<uint8_t> Region(uint8_t region, uint32_t offset, size_t length) const;

private:
  static constexpr size_t kRegionCount = 4;
  static constexpr uint32_t kRegionSize = 0x10000;

  // The write of a request ended: the frame is checked, carried out unless
  // it is malformed or a scripted answer refuses it, traced, and its response
  // (scripted, if an answer was taken) prepared.
  void EndOfWrite();
  // Carries out a well-formed request; returns its status and fills `data`.
  uint16_t Execute(uint16_t code, const std::vector<uint8_t> &payload, std::vector<uint8_t> &data,
                   std::string &error);
  uint16_t BlockWrite(const std::vector<uint8_t> &payload, std::string &error);
  // Follows the chunks of block writes for what they tell of bit 15.
  void FollowChunk(size_t region, uint16_t field, size_t count);
  // The open write announced more chunks that did not come (`instead` says what came).
  void ReportUnfinishedWrite(const std::string &instead);
  struct OpenWrite;
  // "its N bytes were sent to A and are stored 32 KiB lower, from B".
  static std::string WhereStored(const OpenWrite &write);
  std::vector<uint8_t> ReadAnswer(uint16_t code, const std::vector<uint8_t> &payload) const;

  Machine &machine_;
  EcConfig config_;
  std::array<uint8_t, 256> gpio_{};
  // Written bytes of each region, by offset.
  std::array<std::map<uint32_t, uint8_t>, kRegionCount> regions_;
  std::map<uint16_t, std::vector<uint8_t>> lastPayload_;
  std::deque<EcAnswer> script_;

  // The block write whose last chunk announced more (bit 15 read as the flag).
  struct OpenWrite {
    size_t region;       // region index
    uint16_t firstField; // the offset field of its first chunk, as sent
    uint16_t lastField;  // and of its last chunk
    uint32_t lastStored; // where the last chunk was stored (bits 14:0)
    size_t lastCount;    // and its data bytes
    size_t total;        // data bytes of all its chunks
    bool resolved;       // its bit 15 shown to be the offsets' and reported
  };
  std::optional<OpenWrite> openWrite_;

  // The exchange in progress.
  std::optional<EcAnswer> answer_; // the scripted answer it took, if any
  std::vector<uint8_t> request_;
  bool receiving_ = false; // a write of a request is under way
  std::vector<uint8_t> response_;
  bool responseReady_ = false; // a request was taken in this transaction
  size_t readPosition_ = 0;
  bool stretchDue_ = false;
};

} // namespace vb
