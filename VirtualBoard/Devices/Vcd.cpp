// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Devices/Vcd.h"

namespace vb {
namespace {

// Identifier characters of the two wires. Header declares them and Change writes them, so both
// must use the same ones.
constexpr char kSclId = '!';
constexpr char kSdaId = '"';

} // namespace

// file_ is declared before out_, so it is constructed first and out_ can bind to it.
VcdWriter::VcdWriter(const std::string &path) : file_(path), out_(file_) {
  Header();
}

VcdWriter::VcdWriter(std::ostream &out) : out_(out) {
  Header();
}

void VcdWriter::Header() {
  out_ << "$timescale 1ns $end\n"
          "$scope module i2c $end\n"
          "$var wire 1 "
       << kSclId << " scl $end\n$var wire 1 " << kSdaId
       << " sda $end\n"
          "$upscope $end\n"
          "$enddefinitions $end\n"
          "#0\n"
          "$dumpvars\n1"
       << kSclId << "\n1" << kSdaId << "\n$end\n";
}

VcdWriter::~VcdWriter() {
  // Readers close the last condition only when time moves past it.
  out_ << '#' << last_ + 1 << '\n';
}

bool VcdWriter::ok() const {
  return out_.good();
}

void VcdWriter::Scl(Nanos at, bool high) {
  Change(at, kSclId, high, scl_);
}

void VcdWriter::Sda(Nanos at, bool high) {
  Change(at, kSdaId, high, sda_);
}

void VcdWriter::Change(Nanos at, char id, bool high, bool &level) {
  // An unchanged level writes nothing. A timestamp line is written only when time moves on, so
  // changes at the same time share one block; changes at time 0 fall under the header's #0.
  if (high == level) {
    return;
  }
  level = high;
  if (at > last_) {
    last_ = at;
    out_ << '#' << last_ << '\n';
  }
  out_ << (high ? '1' : '0') << id << '\n';
}

} // namespace vb
