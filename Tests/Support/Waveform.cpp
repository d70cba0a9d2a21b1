// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Waveform.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace vb {

// Parses the VCD text line by line. Header lines set the timescale and the one-character
// identifiers of the two wires. After $enddefinitions, a '#' line sets the current time and a
// two-character value line records a change of either wire. For example, with "$timescale 10ns"
// the line "#25" sets now to 250 ns, and a following "1" plus the SCL identifier records SCL going
// high at 250.
Waveform::Waveform(const std::string &vcd) {
  std::istringstream lines(vcd);
  std::string line;
  Nanos unit = 0; // ns per timestamp unit
  Nanos now = 0;
  char scl = 0, sda = 0; // the wires' identifiers
  bool dumping = false;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first == "$timescale") {
      std::string scale;
      words >> scale;
      // Only 1ns and 10ns are recognised; any other scale leaves unit at 0, and the check after
      // the loop then throws.
      unit = scale == "1ns" ? 1 : scale == "10ns" ? 10 : 0;
    } else if (first == "$var") {
      std::string type, id, name;
      unsigned width = 0;
      words >> type >> width >> id >> name;
      (name == "scl" ? scl : sda) = id.at(0);
    } else if (first == "$enddefinitions") {
      dumping = true;
    } else if (dumping && line.size() >= 2 && line[0] == '#') {
      now = std::stoull(line.substr(1)) * unit;
    } else if (dumping && line.size() == 2 && (line[0] == '0' || line[0] == '1') &&
               (line[1] == scl || line[1] == sda)) {
      changes_.push_back(Change{now, line[1] == scl, line[0] == '1'});
    }
  }
  // The check runs only once the whole text has been read, so a missing wire or timescale anywhere
  // in the header is caught.
  if (unit == 0 || scl == 0 || sda == 0) {
    throw std::runtime_error("not a waveform of scl and sda with a ns timescale");
  }
}

// Replays every change from the state in which both wires are high. It reports a change only when
// it actually moves its wire, so a repeated value is not an edge. For example, SDA going to 0 at
// 100 while SCL is 1 is reported by Edges(false, false, true) as 100.
std::vector<Nanos> Waveform::Edges(bool scl, bool high, bool whileOtherHigh) const {
  std::vector<Nanos> times;
  // Indexed by change.scl, so index 0 is SDA and index 1 is SCL.
  bool level[2] = {true, true}; // SDA, SCL: both high in $dumpvars
  for (const Change &change : changes_) {
    const bool rises = change.high && !level[change.scl];
    const bool falls = !change.high && level[change.scl];
    if (change.scl == scl && (high ? rises : falls) && level[!change.scl] == whileOtherHigh) {
      times.push_back(change.at);
    }
    // The level is updated after the test, so rises and falls compare against the level before
    // this change.
    level[change.scl] = change.high;
  }
  return times;
}

std::vector<Nanos> Waveform::Starts() const {
  return Edges(false, false, true);
}

std::vector<Nanos> Waveform::Stops() const {
  return Edges(false, true, true);
}

std::vector<Nanos> Waveform::SclFalls() const {
  // SCL falls with SDA high and with SDA low come back as two separate time-ordered lists; sorting
  // interleaves them into one.
  std::vector<Nanos> all = Edges(true, false, true);
  std::vector<Nanos> low = Edges(true, false, false);
  all.insert(all.end(), low.begin(), low.end());
  std::sort(all.begin(), all.end());
  return all;
}

// Applies each SCL change at or before `at`, starting from high. It stops at the first later
// change, which relies on changes_ being in the file's non-decreasing time order.
bool Waveform::SclHigh(Nanos at) const {
  bool high = true;
  for (const Change &change : changes_) {
    if (change.at > at) {
      break;
    }
    if (change.scl) {
      high = change.high;
    }
  }
  return high;
}

} // namespace vb
