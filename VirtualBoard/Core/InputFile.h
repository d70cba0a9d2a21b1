// SPDX-License-Identifier: BSD-2-Clause-Patent
// What the board reads from outside (scenarios, board files, images and
// their symbols) is read whole and bounded: a regular file, or standard input
// for "-", of at most a stated size, so that a device, a pipe that never ends
// or a huge file is refused instead of read for ever. Files are known by
// their identity (device and inode, links followed), so that a file the run
// writes can be told apart from one it reads, whatever path names either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace vb {

// The limits stated in the docs: a scenario or board file, and an image or
// its symbol file.
constexpr size_t kMaxDocumentBytes = size_t{16} << 20;
constexpr size_t kMaxImageBytes = size_t{64} << 20;

struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity &) const = default;
};

// The file `path` names, links followed; nullopt when there is none.
std::optional<FileIdentity> IdentityOf(const std::string &path);
// The file behind an open descriptor (standard input or output).
std::optional<FileIdentity> IdentityOfDescriptor(int descriptor);
// Whether `path` names a regular file (links followed).
bool IsRegularFile(const std::string &path);

// Reads `path` whole: `what` names it in messages ("a scenario file"). "-"
// reads `standardInput` to its end. Throws std::runtime_error starting with
// the path: missing, unreadable, a directory, not a regular file, or larger
// than `limit` bytes.
std::string ReadInputFile(const std::string &path, const std::string &what, size_t limit,
                          std::istream *standardInput = nullptr);
std::vector<uint8_t> ReadInputBytes(const std::string &path, const std::string &what, size_t limit);

// "16 MiB": a limit as the docs state it.
std::string SizeText(size_t bytes);

} // namespace vb
