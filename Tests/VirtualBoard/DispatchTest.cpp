// SPDX-License-Identifier: BSD-2-Clause-Patent
// Dispatch by dependency: dependency expressions in their binary form, read
// and evaluated or refused with the reason; the dispatcher's rounds, volumes
// and a-priori lists, and what it says of the drivers it never started; and
// the driver image's own expression, read from beside the image.
#include "BoardFixture.h"
#include "Firmware/DependencyExpression.h"
#include "Firmware/Dispatcher.h"
#include "Image/DepexFile.h"
#include "Image/DriverImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>

#include <unistd.h>

namespace vb {
namespace {

namespace fs = std::filesystem;

using enum DependencyExpression::Opcode;

// Three GUIDs that Name turns into gA, gB and gC.
const EFI_GUID kA = {0x11111111, 0x2222, 0x3333, {0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB}};
const EFI_GUID kB = {0xCAFE0001, 0x0002, 0x0003, {0, 1, 2, 3, 4, 5, 6, 7}};
const EFI_GUID kC = {0xCAFE0002, 0x0002, 0x0003, {0, 1, 2, 3, 4, 5, 6, 7}};

bool Same(const EFI_GUID &a, const EFI_GUID &b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Any GUID other than kA and kB is named gC.
std::string Name(const EFI_GUID &guid) {
  return Same(guid, kA) ? "gA" : Same(guid, kB) ? "gB" : "gC";
}

// An expression written as its opcodes; a GUID stands for PUSH and its bytes.
struct Code {
  // The constructors are implicit, so a brace list can mix opcodes and GUIDs. A GUID becomes PUSH
  // followed by its 16 bytes in memory order.
  Code(uint8_t opcode) : bytes{opcode} {}
  // 1 + 16 = 17 bytes: the PUSH opcode, then the GUID.
  Code(const EFI_GUID &guid) : bytes(1 + sizeof guid, kPush) {
    std::memcpy(bytes.data() + 1, &guid, sizeof guid);
  }
  std::vector<uint8_t> bytes;
};
// Concatenates the codes. For example, Depex({kA, kAnd, kEnd}) is 19 bytes with AND at offset 17,
// the offset its error message names.
std::vector<uint8_t> Depex(std::initializer_list<Code> codes) {
  std::vector<uint8_t> bytes;
  for (const Code &code : codes) {
    bytes.insert(bytes.end(), code.bytes.begin(), code.bytes.end());
  }
  return bytes;
}

TEST(DependencyExpression, HoldsAsItsStackMachineSays) {
  // Only gA is installed.
  auto installed = [](const EFI_GUID &guid) { return Same(guid, kA); };
  struct Case {
    std::vector<uint8_t> depex;
    bool holds;
    const char *text;
  };
  // Postfix order. Take "(NOT gB AND gA) OR FALSE": push gB (false), NOT gives true, push gA
  // (true), AND gives true, push FALSE, OR gives true.
  const Case cases[] = {
      {Depex({kTrue, kEnd}), true, "TRUE"},
      {Depex({kFalse, kEnd}), false, "FALSE"},
      {Depex({kA, kEnd}), true, "gA"},
      {Depex({kB, kEnd}), false, "gB"},
      {Depex({kA, kB, kAnd, kEnd}), false, "gA AND gB"},
      {Depex({kA, kB, kOr, kEnd}), true, "gA OR gB"},
      {Depex({kA, kB, kOr, kNot, kEnd}), false, "NOT (gA OR gB)"},
      {Depex({kB, kNot, kA, kAnd, kFalse, kOr, kEnd}), true, "(NOT gB AND gA) OR FALSE"},
      {Depex({kA, kB, kC, kAnd, kAnd, kEnd}), false, "gA AND (gB AND gC)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const auto expression = DependencyExpression::Decode(c.depex, error);
    // Decode returns an empty result and fills `error` when it refuses, so every case here must
    // decode.
    ASSERT_TRUE(expression) << error;
    EXPECT_EQ(expression->Holds(installed), c.holds);
    EXPECT_EQ(expression->Text(Name), c.text);
  }
}

TEST(DependencyExpression, AMalformedOrRefusedOneSaysWhatAndWhere) {
  struct Case {
    std::vector<uint8_t> depex;
    const char *error;
  };
  // Byte offsets count from 0 within the expression. A pushed GUID takes 17 bytes, so the first
  // opcode after it is at byte 17.
  const Case cases[] = {
      {{}, "empty: not even END"},
      {Depex({kA}), "no END after the last opcode"},
      {Depex({0x0A, kEnd}), "byte 0: 0x0A is not an opcode"},
      {Depex({kPush, 0x11, 0x11, 0x11}),
       "byte 0: PUSH needs the 16 bytes of a GUID after it, 3 bytes are left"},
      {Depex({kA, kAnd, kEnd}), "byte 17: AND needs 2 values, the stack holds 1"},
      {Depex({kNot, kEnd}), "byte 0: NOT needs 1 value, the stack holds 0"},
      {Depex({kEnd}), "byte 0: END with 0 values on the stack"},
      {Depex({kTrue, kTrue, kEnd}), "byte 2: END with 2 values on the stack"},
      {Depex({kTrue, kEnd, kEnd}), "byte 2: 1 byte after END"},
      {Depex({kBefore, kEnd}), "byte 0: BEFORE orders the driver against another"},
      {Depex({kAfter, kEnd}), "byte 0: AFTER orders the driver against another"},
      {Depex({kSor, kTrue, kEnd}), "byte 0: SOR holds the driver until it is asked for"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.error);
    std::string error;
    EXPECT_FALSE(DependencyExpression::Decode(c.depex, error));
    // Only a substring is matched, so the message may carry more text around the reason.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// A dispatcher whose drivers install one protocol each (or none) and note
// that they ran.
struct World {
  // The returned driver's run function records its name and installs its GUID if it has one. It
  // returns false when its name equals `halts`, which stands for the processor halting in that
  // driver.
  DriverFile Driver(const std::string &name, std::vector<uint8_t> depex,
                    std::optional<EFI_GUID> installs = std::nullopt) {
    // Captures `this`, so the driver refers to this World and is run only while the World exists.
    return {name, std::move(depex), [this, name, installs] {
              ran.push_back(name);
              if (installs) {
                installed.push_back(*installs);
              }
              return name != halts;
            }};
  }
  std::vector<Event> Events(const std::string &kind) { return machine.trace().OfKind(kind); }

  Machine machine;
  std::vector<EFI_GUID> installed;
  std::vector<std::string> ran;
  std::string halts; // the driver in which the processor halts
  // Declared after machine and installed because its constructor takes machine.trace(), and its
  // check reads `installed`. Member order guarantees both exist first.
  Dispatcher dispatcher{machine.trace(),
                        [this](const EFI_GUID &guid) {
                          return std::any_of(installed.begin(), installed.end(),
                                             [&guid](const EFI_GUID &g) { return Same(g, guid); });
                        },
                        Name};
};

using Names = std::vector<std::string>;

// gA is the I2C master protocol of two masters, M5 and M6; D needs it.
TEST(Dispatcher, StartsInRoundsAndFindsVolumesInTurn) {
  const std::vector<uint8_t> needsA = Depex({kA, kEnd});
  const std::vector<uint8_t> none = Depex({kTrue, kEnd});
  struct Case {
    const char *name;
    std::function<void(World &)> volumes;
    Names started;
  };
  const Case cases[] = {
      // Listed first, started once what it needs is there.
      {"WaitsForWhatItNeeds",
       [&](World &w) {
         // D stands first in the volume, yet it starts after M6, which installs the gA that D
         // needs.
         w.dispatcher.AddVolume({{}, {w.Driver("D", needsA), w.Driver("M6", none, kA)}});
       },
       {"M6", "D"}},
      // Every driver that can start in a round starts before the next round,
      // wherever it stands: both masters are there when D starts.
      {"OneRoundBeforeTheNext",
       [&](World &w) {
         w.dispatcher.AddVolume(
             {{}, {w.Driver("M5", none, kA), w.Driver("D", needsA), w.Driver("M6", none, kA)}});
       },
       {"M5", "M6", "D"}},
      // A later volume comes into view once nothing more can start.
      {"LaterVolumeAfterADriverThatCouldStart",
       [&](World &w) {
         w.dispatcher.AddVolume({{}, {w.Driver("M5", none, kA), w.Driver("D", needsA)}});
         w.dispatcher.AddVolume({{}, {w.Driver("M6", none, kA)}});
       },
       {"M5", "D", "M6"}},
      {"LaterVolumeBeforeADriverThatWaits",
       [&](World &w) {
         w.dispatcher.AddVolume({{}, {w.Driver("D", needsA)}});
         w.dispatcher.AddVolume({{}, {w.Driver("M6", none, kA)}});
       },
       {"M6", "D"}},
      // The a-priori list starts first, whatever its drivers need.
      {"APrioriFirst",
       [&](World &w) {
         w.dispatcher.AddVolume({{w.Driver("D", needsA)}, {w.Driver("M6", none, kA)}});
       },
       {"D", "M6"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh World per case, so no driver or installed protocol carries over.
    World world;
    c.volumes(world);
    world.dispatcher.Dispatch();
    EXPECT_EQ(world.ran, c.started);
    const std::vector<Event> dispatch = world.Events("dispatch");
    // One Dispatch call gives one dispatch event, and its started list matches the run order.
    ASSERT_EQ(dispatch.size(), 1u);
    EXPECT_EQ(dispatch[0]["started"], Event(c.started));
    EXPECT_TRUE(world.Events("not_dispatched").empty());
  }
}

TEST(Dispatcher, SaysWhyADriverNeverStarted) {
  World world;
  // D needs gA and gB, and only M's gA ever appears. Broken's expression cannot be decoded.
  world.dispatcher.AddVolume(
      {{},
       {world.Driver("D", Depex({kA, kB, kAnd, kEnd})), world.Driver("M", Depex({kTrue, kEnd}), kA),
        world.Driver("Broken", Depex({kA, kAnd, kEnd}))}});
  world.dispatcher.Dispatch();
  EXPECT_EQ(world.ran, Names{"M"});
  const std::vector<Event> left = world.Events("not_dispatched");
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0]["driver"], "D");
  EXPECT_EQ(left[0]["depex"], "gA AND gB");
  EXPECT_EQ(left[0]["why"], "its dependency expression does not hold: not installed: gB");
  EXPECT_EQ(left[1]["driver"], "Broken");
  // An expression that cannot be decoded is shown as its bytes in hex: 02 (PUSH), kA's 16 bytes,
  // 03 (AND), 08 (END).
  EXPECT_EQ(left[1]["depex"], "021111111122223333445566778899AABB0308");
  EXPECT_EQ(left[1]["why"], "its dependency expression cannot be evaluated: byte 17: AND needs 2 "
                            "values, the stack holds 1");

  // Called again, the dispatcher goes on with what is left.
  world.dispatcher.AddVolume({{}, {world.Driver("B", Depex({kTrue, kEnd}), kB)}});
  // A second Dispatch resumes with the drivers still waiting. B installs gB, so D now holds;
  // Broken adds a third not_dispatched event.
  world.dispatcher.Dispatch();
  EXPECT_EQ(world.ran, (Names{"M", "B", "D"}));
  EXPECT_EQ(world.Events("not_dispatched").size(), 3u) << "only Broken is left the second time";
}

TEST(Dispatcher, AHaltEndsTheDispatch) {
  World world;
  world.halts = "M";
  world.dispatcher.AddVolume(
      {{}, {world.Driver("M", Depex({kTrue, kEnd}), kA), world.Driver("N", Depex({kTrue, kEnd}))}});
  world.dispatcher.AddVolume({{}, {world.Driver("Later", Depex({kTrue, kEnd}))}});
  // M returns false, so nothing after it starts. N in the same volume and Later in a later volume
  // are both reported.
  world.dispatcher.Dispatch();
  EXPECT_EQ(world.ran, Names{"M"});
  const std::vector<Event> left = world.Events("not_dispatched");
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0]["driver"], "N");
  EXPECT_EQ(left[1]["driver"], "Later");
  EXPECT_EQ(left[1]["why"], "the processor halted before it was started");
}

// A copy of the host image in a scratch folder, with or without a dependency
// expression beside it.
class ImageCopy {
public:
  explicit ImageCopy(const std::optional<std::vector<uint8_t>> &depex) {
    // pid plus a per-process counter gives each copy its own folder, even when test processes run
    // in parallel.
    static int count = 0;
    dir_ = fs::temp_directory_path() /
           ("dispatch-" + std::to_string(::getpid()) + "-" + std::to_string(count++));
    fs::create_directories(dir_);
    fs::copy_file(DriverImage::DefaultPath(), path());
    // The expression file shares the image's stem with the .depex extension, which is where the
    // board looks for it.
    if (depex) {
      std::ofstream(dir_ / "EcPlatformDxe.depex", std::ios::binary)
          .write(reinterpret_cast<const char *>(depex->data()),
                 static_cast<std::streamsize>(depex->size()));
    }
  }
  // Removes the whole folder, including the copied image and any expression file.
  ~ImageCopy() { fs::remove_all(dir_); }
  std::string path() const { return (dir_ / "EcPlatformDxe.so").string(); }

private:
  fs::path dir_;
};

TEST(DriverImageDispatch, WithoutItsExpressionTheImageIsRefusedNamingWhereItLooked) {
  ImageCopy image(std::nullopt);
  BoardOptions options;
  options.imagePath = image.path();
  Board board(BoardConfig{}, options);
  try {
    // Boot must throw rather than return, and the message must name the .depex path it looked for.
    board.Boot();
    FAIL() << "booted an image without a dependency expression";
  } catch (const std::runtime_error &error) {
    const std::string what = error.what();
    EXPECT_NE(what.find("has no dependency expression"), std::string::npos) << what;
    EXPECT_NE(what.find(fs::path(image.path()).replace_extension(".depex").string()),
              std::string::npos)
        << what;
  }
}

TEST(DriverImageDispatch, AMalformedExpressionKeepsTheImageFromStarting) {
  // PUSH followed by a single byte cannot be decoded. Boot returns EFI_NOT_STARTED, the entry
  // never runs, and no boot event appears.
  ImageCopy image(std::vector<uint8_t>{kPush, 0x01});
  BoardOptions options;
  options.imagePath = image.path();
  Board board(BoardConfig{}, options);
  EXPECT_EQ(board.Boot(), EFI_NOT_STARTED);
  EXPECT_TRUE(board.trace().OfKind("boot").empty());
  const std::vector<Event> left = board.trace().OfKind("not_dispatched");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]["driver"], "EcPlatformDxe");
  EXPECT_EQ(left[0]["why"], "its dependency expression cannot be evaluated: byte 0: PUSH needs the "
                            "16 bytes of a GUID after it, 1 byte is left");
}

// EDK II's build keeps the module's image in its DEBUG and OUTPUT folders,
// and writes the expression into OUTPUT.
TEST(DriverImageDispatch, TheExpressionIsFoundInAnEdk2ModulesFolders) {
  const fs::path module = fs::temp_directory_path() / ("edk2-module-" + std::to_string(::getpid()));
  fs::create_directories(module / "OUTPUT");
  fs::create_directories(module / "DEBUG");
  // The bytes 0x06 0x08 are TRUE then END, as the expected vector below shows.
  std::ofstream(module / "OUTPUT" / "EcPlatformDxe.depex", std::ios::binary) << "\x06\x08";
  for (const char *folder : {"OUTPUT", "DEBUG"}) {
    SCOPED_TRACE(folder);
    // The expression sits only in OUTPUT, yet an image path in either DEBUG or OUTPUT finds it.
    EXPECT_EQ(ReadDepexFile((module / folder / "EcPlatformDxe.efi").string()),
              (std::vector<uint8_t>{kTrue, kEnd}));
  }
  // An image path directly in the module folder has no expression beside it and gets none.
  EXPECT_EQ(ReadDepexFile((module / "EcPlatformDxe.efi").string()), std::nullopt);
  fs::remove_all(module);
}

} // namespace
} // namespace vb
