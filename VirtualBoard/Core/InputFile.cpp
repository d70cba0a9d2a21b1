// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Core/InputFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace vb {
namespace {

// Reads outside input whole under a size limit and refuses anything but a regular file.
// ReadBounded does the work for both the text and the byte reader; standard input, allowed only
// for text, is read in blocks under the same limit. KindOf and TooLarge build the messages that
// Refuse throws after the path. IdentityOf and IdentityOfDescriptor give device and inode, so two
// paths to one file compare equal.
std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) {
    return "a directory";
  }
  if (S_ISCHR(mode) || S_ISBLK(mode)) {
    return "a device";
  }
  if (S_ISFIFO(mode)) {
    return "a pipe";
  }
  if (S_ISSOCK(mode)) {
    return "a socket";
  }
  return "not a regular file";
}

[[noreturn]] void Refuse(const std::string &path, const std::string &problem) {
  throw std::runtime_error(path + ": " + problem);
}

std::string TooLarge(const std::string &what, size_t limit) {
  return "larger than " + SizeText(limit) + ", the limit for " + what;
}

// Up to `limit` + 1 bytes, so that a file that grew past the limit shows.
template <class Bytes>
Bytes ReadBounded(const std::string &path, const std::string &what, size_t limit) {
  // O_NONBLOCK keeps open from waiting on a FIFO that has no writer, and O_CLOEXEC keeps the
  // descriptor out of child processes.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int reason = errno;
    Refuse(path, "cannot open " + what + ": " + std::strerror(reason));
  }
  struct stat status {};
  // If fstat fails, status stays zeroed and KindOf falls through to "not a regular file"; a
  // directory's message leaves out the hint about "-".
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    const bool directory = S_ISDIR(status.st_mode);
    const std::string kind = KindOf(status.st_mode);
    close(fd);
    Refuse(path, kind + "; expected " + what + (directory ? "" : " (a regular file, or -)"));
  }
  if (static_cast<uint64_t>(status.st_size) > limit) {
    close(fd);
    Refuse(path, TooLarge(what, limit));
  }
  // One byte more than the reported size, so that reaching end of file proves the file did not
  // grow: a 10-byte file gets an 11-byte buffer, and a read returning 0 after 10 bytes ends the
  // loop.
  Bytes bytes(static_cast<size_t>(status.st_size) + 1, 0);
  size_t got = 0;
  for (;;) {
    // A full buffer means the file grew. Past the limit it is refused; otherwise the buffer
    // doubles, capped at limit + 1 so that one more byte still shows an overflow.
    if (got == bytes.size()) {
      if (got > limit) {
        close(fd);
        Refuse(path, TooLarge(what, limit));
      }
      bytes.resize(std::min(limit + 1, 2 * bytes.size()));
    }
    const ssize_t count = read(fd, bytes.data() + got, bytes.size() - got);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      const int reason = errno;
      close(fd);
      Refuse(path, "cannot read " + what + ": " + std::strerror(reason));
    }
    if (count == 0) {
      break;
    }
    got += static_cast<size_t>(count);
  }
  close(fd);
  bytes.resize(got);
  return bytes;
}

} // namespace

std::optional<FileIdentity> IdentityOf(const std::string &path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) {
    return std::nullopt;
  }
  return FileIdentity{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

std::optional<FileIdentity> IdentityOfDescriptor(int descriptor) {
  struct stat status {};
  if (fstat(descriptor, &status) != 0) {
    return std::nullopt;
  }
  return FileIdentity{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

bool IsRegularFile(const std::string &path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::string ReadInputFile(const std::string &path, const std::string &what, size_t limit,
                          std::istream *standardInput) {
  if (path != "-" || standardInput == nullptr) {
    return ReadBounded<std::string>(path, what, limit);
  }
  std::string text;
  char block[1 << 16];
  // Continues while a full block was read, or while a short last block left bytes in gcount; the
  // limit is checked after each append.
  while (standardInput->read(block, sizeof block) || standardInput->gcount() > 0) {
    text.append(block, static_cast<size_t>(standardInput->gcount()));
    if (text.size() > limit) {
      Refuse("standard input", TooLarge(what, limit));
    }
  }
  if (standardInput->bad()) {
    Refuse("standard input", "cannot read " + what);
  }
  return text;
}

std::vector<uint8_t> ReadInputBytes(const std::string &path, const std::string &what,
                                    size_t limit) {
  return ReadBounded<std::vector<uint8_t>>(path, what, limit);
}

std::string SizeText(size_t bytes) {
  // Exact multiples of 1 MiB print in MiB, so 16 << 20 gives "16 MiB"; anything else prints in
  // bytes, and 0 gives "0 MiB".
  return bytes % (size_t{1} << 20) == 0 ? std::to_string(bytes >> 20) + " MiB"
                                        : std::to_string(bytes) + " bytes";
}

} // namespace vb
