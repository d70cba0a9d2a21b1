// SPDX-License-Identifier: BSD-2-Clause-Patent
// Runs the ecsim program in-process, through its own entry, and keeps what it
// printed; scenarios are written to a scratch directory.
#pragma once

#include "Ecsim/Ecsim.h"
#include "Image/DriverImage.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vb {

struct EcsimResult {
  int status;
  std::string out;
  std::string err;
};

// Whether the driver image the board loads by default is the host build (an
// application built for the host can call it directly) rather than the
// shipped image under emulation.
inline bool DriverIsHostBuild() {
  std::ifstream image(DriverImage::DefaultPath(), std::ios::binary);
  char magic[4] = {};
  image.read(magic, sizeof magic);
  return std::string(magic, sizeof magic) == "\x7F"
                                             "ELF";
}

inline EcsimResult Ecsim(const std::vector<std::string> &args, const std::string &input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int status = EcsimMain(args, in, out, err);
  return {status, out.str(), err.str()};
}

// The ecsim program run as a process of its own, for what must never end
// the program with a signal or run on: `signal` is the signal that ended it
// (0: it exited with `status`), and one that ran past `seconds` is ended
// with SIGKILL and says so.
struct ProgramResult {
  int status = -1;
  int signal = 0;
  bool timedOut = false;
  std::string err;
};

inline ProgramResult RunEcsimProgram(const std::vector<std::string> &args, int seconds = 30) {
  const std::string program = DriverImage::BesideProgram("ecsim");
  const std::string errPath = std::filesystem::temp_directory_path() /
                              ("ecsim-program-" + std::to_string(::getpid()) + ".err");
  const pid_t child = fork();
  if (child == 0) {
    std::vector<char *> argv = {const_cast<char *>(program.c_str())};
    for (const std::string &arg : args) {
      argv.push_back(const_cast<char *>(arg.c_str()));
    }
    argv.push_back(nullptr);
    const int devnull = open("/dev/null", O_RDWR);
    const int errFile = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(devnull, STDIN_FILENO);
    dup2(devnull, STDOUT_FILENO);
    dup2(errFile, STDERR_FILENO);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  ProgramResult result;
  int waitStatus = 0;
  for (int tenths = 0; waitpid(child, &waitStatus, WNOHANG) == 0; tenths++) {
    if (tenths == seconds * 10) {
      result.timedOut = true;
      kill(child, SIGKILL);
      waitpid(child, &waitStatus, 0);
      break;
    }
    usleep(100'000);
  }
  if (WIFSIGNALED(waitStatus)) {
    result.signal = WTERMSIG(waitStatus);
  } else {
    result.status = WEXITSTATUS(waitStatus);
  }
  std::ifstream errFile(errPath);
  result.err.assign(std::istreambuf_iterator<char>(errFile), {});
  std::filesystem::remove(errPath);
  return result;
}

// A file in a fresh scratch directory, removed with the object.
class ScratchFile {
public:
  explicit ScratchFile(const std::string &name, const std::string &content = "") {
    dir_ = std::filesystem::temp_directory_path() /
           ("ecsim-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / name).string();
    if (!content.empty()) {
      std::ofstream(path_, std::ios::binary) << content;
    }
  }
  ~ScratchFile() { std::filesystem::remove_all(dir_); }
  const std::string &path() const { return path_; }
  // Another file in the same directory.
  std::string Beside(const std::string &name) const { return (dir_ / name).string(); }
  std::string Read() const {
    std::ifstream file(path_, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

private:
  static inline int counter_ = 0;
  std::filesystem::path dir_;
  std::string path_;
};

} // namespace vb
