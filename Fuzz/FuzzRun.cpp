// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "FuzzRun.h"

#include "Board/Board.h"
#include "Core/Hex.h"
#include "Firmware/FirmwareCore.h"
#include "Image/DriverImage.h"

#include <Protocol/EcPlatform.h>
#include <Uefi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace vb::fuzz {
namespace {

constexpr size_t kTraceTail = 60; // events shown with a broken rule
constexpr uint32_t kGetGpio = EC_CMD_GET_GPIO;

// Loaded once per process; every board resets it.
std::unique_ptr<DriverImage> loadedImage;

bool Documented(Status status) {
  switch (status) {
  case EFI_SUCCESS:
  case EFI_INVALID_PARAMETER:
  case EFI_UNSUPPORTED:
  case EFI_DEVICE_ERROR:
  case EFI_OUT_OF_RESOURCES:
  case EFI_NO_RESPONSE:
  case EFI_TIMEOUT:
    return true;
  default:
    return false;
  }
}

class Run {
public:
  // Events are kept when asked for (`keep`) or for EC_FUZZ_TRACE; otherwise
  // the trace only counts them, and a broken rule runs the program again with
  // its events kept (the same program gives the same trace) to show them.
  Run(const Program &program, DriverImage &image, bool mmio, bool keep)
      : program_(program), image_(image), mmio_(mmio),
        keep_(keep || std::getenv("EC_FUZZ_TRACE") != nullptr),
        board_(Config(program), Options(image, mmio)) {
    board_.trace().Retain(keep_);
  }

  void All() {
    Status booted = board_.Boot();
    StepDone("boot");
    if (booted != EFI_SUCCESS) {
      Broken("the healthy board's boot returned " + StatusName(booted));
    }
    pool_ = board_.firmware().PoolOutstanding();
    for (const Op &op : program_.ops) {
      Do(op);
      StepDone("step");
    }
    board_.End();
    if (std::getenv("EC_FUZZ_TRACE") != nullptr) {
      for (const auto &event : board_.trace().Events()) {
        std::fprintf(stderr, "%s\n", Trace::Line(event).c_str());
      }
    }
  }

  const std::vector<Event> &Events() { return board_.trace().Events(); }

private:
  static BoardConfig Config(const Program &program) {
    BoardConfig config;
    config.ecBusMutex = program.ecBusMutex;
    if (program.ecBusSetUpEarlier) {
      config.pcdEcBusInitialized = true;
      config.ecBusController = I2cControllerConfig::Configured();
    }
    return config;
  }
  static BoardOptions Options(DriverImage &image, bool mmio) {
    BoardOptions options;
    options.image = &image;
    options.mmioTrace = mmio;
    return options;
  }

  [[noreturn]] void Broken(const std::string &what) {
    if (!keep_) {
      std::fprintf(stderr, "BROKEN: %s\nRunning the input again with its trace kept:\n",
                   what.c_str());
      Run(program_, image_, mmio_, true).All();
      std::fprintf(stderr, "\nThe run again broke no rule: the board is not deterministic\n");
      std::abort();
    }
    const auto &events = board_.trace().Events();
    size_t from = events.size() > kTraceTail ? events.size() - kTraceTail : 0;
    for (size_t i = from; i < events.size(); i++) {
      std::fprintf(stderr, "%s\n", Trace::Line(events[i]).c_str());
    }
    std::fprintf(stderr, "\nBROKEN: %s\n", what.c_str());
    std::abort();
  }

  // The board's own checks, then no fault or halt since the last look.
  void StepDone(const char *what) {
    board_.AfterStep();
    const Trace &trace = board_.trace();
    if (trace.Count("fault") + trace.Count("halted") == 0) {
      return;
    }
    // The first is the one: a run ends at it. Only a kept trace shows it.
    std::string ending = "a fault or halt";
    for (const auto &event : trace.Events()) {
      if (event["ev"] == "fault" || event["ev"] == "halted") {
        ending = Trace::Line(event);
        break;
      }
    }
    Broken(std::string(what) + " ended with " + ending);
  }

  void Do(const Op &op) {
    if (const auto *command = std::get_if<CommandOp>(&op.action)) {
      Command(*command);
    } else if (const auto *script = std::get_if<ScriptOp>(&op.action)) {
      board_.ScriptEc(script->answers);
    } else if (const auto *fault = std::get_if<FaultOp>(&op.action)) {
      board_.InjectI2cFault(fault->fault);
    } else if (const auto *stall = std::get_if<StallOp>(&op.action)) {
      board_.StallNextCommand(stall->stall);
    } else if (const auto *mutex = std::get_if<MutexOp>(&op.action)) {
      uint8_t id = program_.ecBusMutex ? program_.ecBusMutex->id : 0;
      board_.MutexTakenByOtherDomain(id, mutex->value, mutex->holdFor);
    } else if (const auto *exit = std::get_if<ExitOp>(&op.action)) {
      if (board_.firmware().ExitBootServicesDone()) {
        return; // signalled once per boot
      }
      board_.ExitBootServices([&] {
        for (const Op &inner : exit->during) {
          Do(inner);
        }
      });
    }
  }

  // What the caller of one command may rely on.
  void Command(const CommandOp &op) {
    const uint64_t transactions = board_.trace().Count("i2c");
    std::unique_ptr<uint8_t[]> data; // exactly the block's bytes: a read past them shows
    std::optional<std::vector<uint8_t>> input = op.input;
    if (op.block) {
      data.reset(new uint8_t[op.blockData.size() + 1]);
      std::copy(op.blockData.begin(), op.blockData.end(), data.get());
      EC_BLOCK_WRITE_INPUT record{op.blockAddress, static_cast<UINT32>(op.blockData.size()),
                                  reinterpret_cast<uintptr_t>(data.get())};
      const auto *bytes = reinterpret_cast<const uint8_t *>(&record);
      input = std::vector<uint8_t>(bytes, bytes + sizeof record);
    }
    CommandResult result = board_.EcCommand(op.code, input, op.output);
    if (board_.halted()) {
      return; // reported by StepDone
    }
    const std::string name = "EcCommand " + Hex(op.code, 4);
    const CallerRecord *shape = FindCallerRecord(op.code);
    const bool refused =
        shape == nullptr || (shape->input != 0 && !input) || (shape->output != 0 && !op.output);
    if (!Documented(result.status)) {
      Broken(name + " returned " + StatusName(result.status));
    }
    if (refused) {
      Status expected = shape == nullptr ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
      if (result.status != expected || board_.trace().Count("i2c") != transactions ||
          result.output != op.output) {
        Broken(name + " with these buffers must return " + StatusName(expected) +
               " and send and write nothing");
      }
      return;
    }
    if (op.output) {
      // Bytes past what the command may write stay as the caller left them;
      // a failed command writes nothing but the GPIO number of 0x0093.
      std::vector<uint8_t> mayChange(op.output->size(), 0);
      if (result.status == EFI_SUCCESS) {
        std::fill_n(mayChange.begin(), shape->output, 1);
      } else if (op.code == kGetGpio) {
        mayChange[0] = 1;
      }
      for (size_t i = 0; i < mayChange.size(); i++) {
        if (mayChange[i] == 0 && (*result.output)[i] != (*op.output)[i]) {
          Broken(name + " (" + StatusName(result.status) + ") changed output byte " +
                 std::to_string(i) + " that it may not write");
        }
      }
      if (op.code == kGetGpio && (*result.output)[0] != (*input)[0]) {
        Broken(name + " did not hand back the GPIO number in output byte 0");
      }
    }
    if (board_.firmware().PoolOutstanding() != pool_) {
      Broken(name + " left the pool at " + std::to_string(board_.firmware().PoolOutstanding()) +
             " buffers outstanding, " + std::to_string(pool_) + " after start-up");
    }
  }

  const Program &program_;
  DriverImage &image_;
  bool mmio_;
  bool keep_;
  Board board_;
  uint64_t pool_ = 0;
};

} // namespace

void LoadImageOnce() {
  static Machine loader; // the image is bound to each board's machine on reset
  if (!loadedImage) {
    loadedImage = DriverImage::Load(DriverImage::DefaultPath(), loader, ImageSettings{});
  }
}

void RunChecked(const Program &program) {
  Run(program, *loadedImage, false, false).All();
}

std::vector<Event> RunChecked(const Program &program, DriverImage &image) {
  Run run(program, image, true, true);
  run.All();
  return run.Events();
}

} // namespace vb::fuzz

// Short allocation stacks: the board allocates on every event, and full ones
// cost a tenth of the run; a report still shows where a buffer came from.
// A freed buffer waits in a quarantine of 16 MiB, not 256, before reuse: still
// hundreds of inputs' worth of allocations, so a buffer used after it was
// freed is caught within an input or the next, while the allocator reuses
// memory it touched instead of faulting fresh pages in for every input.
extern "C" const char *__asan_default_options() {
  return "malloc_context_size=8:quarantine_size_mb=16";
}
