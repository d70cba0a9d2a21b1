// SPDX-License-Identifier: BSD-2-Clause-Patent
// The files of a run: no output may be an input or another output, whatever
// path names it (the option, $EC_IMAGE, a file found beside another, a link),
// and a run that stops early leaves every file as it was.
#include "EcsimProgram.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace vb {
namespace {

namespace fs = std::filesystem;

const std::string kBoot = R"({"steps": [{"do": "boot"}]})";

std::string Contents(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// $EC_IMAGE for the life of the object.
class ImageVariable {
public:
  explicit ImageVariable(const std::string &value) : saved_(DriverImage::DefaultPath()) {
    setenv("EC_IMAGE", value.c_str(), 1);
  }
  ~ImageVariable() { setenv("EC_IMAGE", saved_.c_str(), 1); }

private:
  std::string saved_;
};

// A copy of the driver image (with its dependency expression, and its linker
// map for the shipped image) in a scratch directory, so that a run that
// wrongly writes it harms no build.
struct ImageCopy {
  ScratchFile dir{"image"};
  std::string original = DriverImage::DefaultPath();
  std::string image, depex, symbols;
  ImageCopy() {
    image = dir.Beside(fs::path(original).filename().string());
    fs::copy_file(original, image);
    depex = fs::path(image).replace_extension(".depex");
    fs::copy_file(fs::path(original).replace_extension(".depex"), depex);
    const fs::path map = fs::path(original).replace_extension(".map");
    if (!DriverIsHostBuild() && fs::exists(map)) {
      symbols = dir.Beside(map.filename().string());
      fs::copy_file(map, symbols);
    }
  }
};

// Each way a run could be told to write over a file it reads: refused with
// exit 2 before anything runs, the file untouched.
TEST(RunFiles, AnOutputOverAnInputIsRefusedWhateverNamesIt) {
  ImageCopy copy;
  ScratchFile scenario("scenario.json", kBoot);
  ScratchFile board("board.json", R"({"uart": "configured"})");
  const std::string symlink = copy.dir.Beside("link-to-image");
  const std::string hardlink = copy.dir.Beside("hard-link-to-image");
  fs::create_symlink(copy.image, symlink);
  fs::create_hard_link(copy.image, hardlink);
  ImageVariable variable(copy.image);

  struct Case {
    std::string what;
    std::vector<std::string> args;
    std::string written; // the file that must stay as it was
    std::string message;
  };
  std::vector<Case> cases = {
      {"the image named by EC_IMAGE",
       {"run", scenario.path(), "--trace", copy.image},
       copy.image,
       "--trace: " + copy.image + " is the image"},
      {"the image named by --image",
       {"run", scenario.path(), "--image", copy.image, "--vcd", copy.image},
       copy.image,
       "is the image"},
      {"the image through a symbolic link",
       {"boot", "--trace", symlink},
       copy.image,
       "is the image"},
      {"the image through a hard link",
       {"cmd", "0x3E01", "--trace", hardlink},
       copy.image,
       "is the image"},
      {"the scenario, by --junit",
       {"run", scenario.path(), "--junit", scenario.path()},
       scenario.path(),
       "is a scenario file"},
      {"the board file",
       {"boot", "--board", "@" + board.path(), "--vcd", board.path()},
       board.path(),
       "is the board file"},
      {"the dependency expression beside the image",
       {"run", scenario.path(), "--trace", copy.depex},
       copy.depex,
       "is the image's dependency expression"},
  };
  if (!copy.symbols.empty()) {
    cases.push_back({"the linker map beside the shipped image",
                     {"run", scenario.path(), "--trace", copy.symbols},
                     copy.symbols,
                     "is the image's symbol file"});
  }
  // EcTool of the driver's kind (with its linker map beside a PE build).
  const fs::path toolImage = DriverImage::ApplicationPath("EcTool", copy.original);
  const std::string application = copy.dir.Beside(toolImage.filename().string());
  fs::copy_file(toolImage, application);
  const fs::path toolMap = fs::path(toolImage).replace_extension(".map");
  if (toolImage.extension() == ".efi") {
    fs::copy_file(toolMap, copy.dir.Beside(toolMap.filename().string()));
  }
  ScratchFile starts("starts.json", R"({"steps": [{"do": "boot"},
      {"do": "start_image", "image": ")" +
                                        application + R"("}]})");
  cases.push_back({"an application the scenario starts",
                   {"run", starts.path(), "--trace", application},
                   application,
                   "is the application image of steps[1]"});
  for (const Case &c : cases) {
    const std::string before = Contents(c.written);
    ASSERT_FALSE(before.empty()) << c.what;
    const EcsimResult result = Ecsim(c.args);
    EXPECT_EQ(result.status, 2) << c.what << "\n" << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << c.what << "\n" << result.err;
    EXPECT_EQ(Contents(c.written), before) << c.what << " was written";
  }
}

TEST(RunFiles, TwoOutputsOnOneFileAreRefusedWhateverNamesThem) {
  ScratchFile scenario("scenario.json", kBoot);
  const std::string target = scenario.Beside("out");
  const std::string symlink = scenario.Beside("link");
  std::ofstream(target) << "kept\n";
  fs::create_symlink(target, symlink);
  const std::string hardlink = scenario.Beside("hard");
  fs::create_hard_link(target, hardlink);
  const std::vector<std::vector<std::string>> cases = {
      {"--trace", target, "--vcd", target},
      {"--trace", target, "--vcd", symlink},
      {"--trace", hardlink, "--vcd", target},
      {"--trace", scenario.Beside("new"), "--vcd", scenario.Beside("./new")},
      {"--trace", "-", "--vcd", "-"},
      {"--trace", "/dev/stdout", "--vcd", "-"},
  };
  for (const auto &outputs : cases) {
    std::vector<std::string> args = {"run", scenario.path()};
    args.insert(args.end(), outputs.begin(), outputs.end());
    const EcsimResult result = Ecsim(args);
    EXPECT_EQ(result.status, 2) << outputs[1] << " " << outputs[3];
    EXPECT_NE(result.err.find("--vcd: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("is written by --trace already"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "") << "nothing ran";
  }
  EXPECT_EQ(Contents(target), "kept\n");
  EXPECT_FALSE(fs::exists(scenario.Beside("new")));
}

// Outputs are written beside their target and take its place when the run
// has written everything: a run that stops on a bad image, or on an
// application it cannot start, leaves the earlier trace as it was; a run
// that finishes replaces it whole, through a link, with no file left over.
TEST(RunFiles, AnOutputReplacesItsTargetOnlyWhenTheRunHasWrittenEverything) {
  ScratchFile trace("trace.jsonl", "an earlier run\n");
  ScratchFile truncated("cut.so", "-");
  {
    std::ifstream image(DriverImage::DefaultPath(), std::ios::binary);
    std::string head(4096, '\0');
    image.read(head.data(), static_cast<std::streamsize>(head.size()));
    std::ofstream(truncated.path(), std::ios::binary) << head;
  }
  ScratchFile scenario("scenario.json", kBoot);
  const EcsimResult bad =
      Ecsim({"run", scenario.path(), "--image", truncated.path(), "--trace", trace.path()});
  EXPECT_EQ(bad.status, 2) << bad.err;
  EXPECT_EQ(Contents(trace.path()), "an earlier run\n");

  ScratchFile missing("missing.json", R"({"steps": [{"do": "boot"},
      {"do": "start_image", "image": "/nonexistent/application.so"}]})");
  EXPECT_EQ(Ecsim({"run", missing.path(), "--trace", trace.path()}).status, 2);
  EXPECT_EQ(Contents(trace.path()), "an earlier run\n");

  const std::string link = trace.Beside("link.jsonl");
  fs::create_symlink(trace.path(), link);
  ASSERT_EQ(Ecsim({"run", "--quiet", scenario.path(), "--trace", link}).status, 0);
  EXPECT_TRUE(fs::is_symlink(link)) << "the link stays a link";
  const std::string written = Contents(trace.path());
  EXPECT_TRUE(written.starts_with("{\"t\":")) << written.substr(0, 80);
  EXPECT_TRUE(written.ends_with("}\n")) << written.substr(written.size() - 80);
  size_t files = 0;
  for ([[maybe_unused]] const auto &entry : fs::directory_iterator(fs::path(link).parent_path())) {
    files++;
  }
  EXPECT_EQ(files, 2u) << "the trace and its link, no temporary file left";
}

} // namespace
} // namespace vb
