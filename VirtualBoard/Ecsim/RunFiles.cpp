// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Ecsim/RunFiles.h"

#include "Core/InputFile.h"
#include "Image/DepexFile.h"
#include "Image/DriverImage.h"
#include "Scenario/Scenario.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace vb {

namespace {

namespace fs = std::filesystem;

// The file a path leads to, each symbolic link followed (so that the output
// replaces the file, not the link), or the path itself after too many.
std::string FollowLinks(const std::string &path) {
  // Finds and protects the files of a run. ImageInputs and ApplicationInputs list the driver
  // image, its dependency and symbol files, and the files of each started application, each
  // checked with DriverImage::Check, with its errors turned into ScenarioError naming where the
  // file came from. CheckOutputPaths compares outputs by file identity, not by path text. It
  // refuses two outputs that land in one place, and an existing regular output file that is also
  // read as an input. OutputFile writes a new or regular file to a hidden temporary beside the
  // link-resolved target and renames it over the target only in Close, and the destructor removes
  // a temporary left behind; devices, pipes and standard output are written directly.
  fs::path current = path;
  // At most 40 links are followed, so a loop of links ends at whatever path the walk has reached.
  for (int hops = 0; hops < 40; hops++) {
    std::error_code error;
    // A path that is not a link, or whose status cannot be read, ends the walk.
    if (!fs::is_symlink(fs::symlink_status(current, error))) {
      break;
    }
    const fs::path target = fs::read_symlink(current, error);
    if (error) {
      break;
    }
    // A relative target is taken from the link's folder: a/link pointing to b resolves to a/b.
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  return current.string();
}

// Where an output lands: the file it replaces, or the folder and the name a
// new file takes there.
struct Landing {
  std::optional<FileIdentity> file;
  std::optional<FileIdentity> folder;
  std::string name;
  bool regular = false; // an existing regular file
  // An existing file is compared by identity alone; a file yet to be created is compared by its
  // folder's identity and its name, so two paths into one folder with the same new name clash.
  bool operator==(const Landing &other) const {
    return file ? file == other.file : folder == other.folder && name == other.name;
  }
};

Landing LandingOf(const std::string &path) {
  Landing landing;
  if (path == "-") {
    // Standard output is identified by its descriptor, so "-" and a path to the same file land in
    // one place.
    landing.file = IdentityOfDescriptor(STDOUT_FILENO);
    return landing;
  }
  landing.file = IdentityOf(path);
  landing.regular = landing.file && IsRegularFile(path);
  if (!landing.file) {
    // For a new file, the folder is taken from the link-resolved path, where the output will be
    // created; an empty parent means the current folder.
    const fs::path target = FollowLinks(path);
    const fs::path folder = target.parent_path();
    landing.folder = IdentityOf(folder.empty() ? "." : folder.string());
    landing.name = target.filename().string();
  }
  return landing;
}

std::string Described(const NamedPath &output) {
  return output.path == "-" ? std::string("standard output") : output.path;
}

} // namespace

bool WritesStandardOutput(const std::string &path) {
  if (path == "-") {
    return true;
  }
  const std::optional<FileIdentity> file = IdentityOf(path);
  // True for a path whose identity matches that of the file behind standard output's descriptor.
  return file && file == IdentityOfDescriptor(STDOUT_FILENO);
}

std::vector<NamedPath> ImageInputs(const CommonOptions &common) {
  const char *fromEnvironment = std::getenv("EC_IMAGE");
  // The source names where the path came from, for error messages; an empty EC_IMAGE counts as
  // unset.
  const std::string source = !common.image.empty() ? "--image"
                             : fromEnvironment != nullptr && *fromEnvironment != '\0'
                                 ? "EC_IMAGE"
                                 : "the default image";
  const std::string path = common.image.empty() ? DriverImage::DefaultPath() : common.image;
  // A path with no identity does not exist, so it is refused before the image is checked.
  if (!IdentityOf(path)) {
    throw ScenarioError(source, "no image at " + path);
  }
  std::vector<NamedPath> inputs;
  try {
    const std::optional<std::string> depex = FindDepexFile(path);
    for (const std::string &file : DriverImage::Check(path, ImageKind::Driver)) {
      // The first file Check returns is labelled as the image; a later file is the dependency
      // expression when it equals FindDepexFile's result, and otherwise a symbol file.
      inputs.push_back({inputs.empty()  ? "the image"
                        : file == depex ? "the image's dependency expression"
                                        : "the image's symbol file",
                        file});
    }
  } catch (const std::runtime_error &error) {
    throw ScenarioError(source, error.what());
  }
  return inputs;
}

std::vector<NamedPath> ApplicationInputs(const std::vector<Step> &steps,
                                         const std::string &driverPath) {
  std::vector<NamedPath> inputs;
  for (const Step &step : steps) {
    if (const auto *start = std::get_if<StartImageStep>(&step.action)) {
      // Each StartImageStep contributes its application and any files Check returns with it; other
      // steps add nothing.
      const std::string path = DriverImage::ApplicationPath(start->image, driverPath);
      std::vector<std::string> files;
      try {
        files = DriverImage::Check(path, ImageKind::Application);
      } catch (const std::runtime_error &error) {
        throw ScenarioError(step.path + ".image", error.what());
      }
      for (const std::string &file : files) {
        inputs.push_back(
            {(file == path ? "the application image of " : "the symbol file of ") + step.path,
             file});
      }
    }
  }
  return inputs;
}

void CheckOutputPaths(const std::vector<NamedPath> &outputs, const std::vector<NamedPath> &inputs) {
  std::vector<std::pair<const NamedPath *, Landing>> landed;
  for (const NamedPath &output : outputs) {
    // An empty path is an option not given and lands nowhere.
    if (output.path.empty()) {
      continue;
    }
    const Landing landing = LandingOf(output.path);
    for (const auto &[earlier, where] : landed) {
      // Writing nothing anywhere twice is no clash.
      if (where == landing && FollowLinks(output.path) != "/dev/null") {
        throw ScenarioError(
            output.option,
            (earlier->path == output.path ? Described(output)
                                          : Described(output) + " (" + Described(*earlier) + ")") +
                " is written by " + earlier->option + " already; give another file");
      }
    }
    landed.emplace_back(&output, landing);
    if (!landing.regular) {
      continue; // only a file can be an input
    }
    for (const NamedPath &input : inputs) {
      // Input "-" means standard input, compared by its descriptor's identity; an empty input path
      // has no identity and never matches.
      const std::optional<FileIdentity> read = input.path == "-"
                                                   ? IdentityOfDescriptor(STDIN_FILENO)
                                               : input.path.empty() ? std::nullopt
                                                                    : IdentityOf(input.path);
      // Matching identities mean the output would replace a file the run reads.
      if (read && read == landing.file) {
        throw ScenarioError(output.option, output.path + " is " + input.option +
                                               ", which writing it would overwrite");
      }
    }
  }
}

OutputFile::OutputFile(const std::string &option, const std::string &path,
                       std::ostream &standardOutput)
    : option_(option), path_(path), stream_(&standardOutput) {
  // For standard output, stream_ stays on the given stream and no file is opened, so
  // IsStandardOutput holds.
  if (WritesStandardOutput(path)) {
    return;
  }
  struct stat status {};
  const bool exists = stat(path.c_str(), &status) == 0;
  if (exists && S_ISDIR(status.st_mode)) {
    throw ScenarioError(option, path + " is a directory; expected a file to write");
  }
  std::string opened = path; // a device or a pipe
  // A new or regular file goes through a temporary; an existing device or pipe is opened by its
  // path and written directly.
  if (!exists || S_ISREG(status.st_mode)) {
    target_ = FollowLinks(path);
    const fs::path target(target_);
    std::string pattern =
        (target.parent_path() / ("." + target.filename().string() + ".ecsim-XXXXXX")).string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
      const int reason = errno;
      throw ScenarioError(option, "cannot write " + path + ": " + std::strerror(reason));
    }
    temporary_ = opened = pattern;
    // The permissions the file has, or a new file's.
    mode_t mode = status.st_mode & 07777;
    if (!exists) {
      // The umask can only be read by setting it, so it is set to 0 and restored at once; a mask
      // of 022 gives mode 0644.
      const mode_t mask = umask(0);
      umask(mask);
      mode = 0666 & ~mask;
    }
    // mkstemp creates the file with mode 0600, so the intended mode is set before the stream
    // reopens it.
    fchmod(fd, mode);
    close(fd);
  }
  // The stream reopens the temporary by name and truncates it; binary mode writes the bytes
  // unchanged.
  file_ = std::make_unique<std::ofstream>(opened, std::ios::binary);
  if (!*file_) {
    const int reason = errno;
    throw ScenarioError(option, "cannot write " + path + ": " + std::strerror(reason));
  }
  stream_ = file_.get();
}

OutputFile::~OutputFile() {
  if (!temporary_.empty()) {
    // A temporary still named here was never renamed, so removing it leaves the target untouched.
    unlink(temporary_.c_str());
  }
}

void OutputFile::Close() {
  // errno is cleared first, so an error message includes a reason only when the flush or close set
  // one.
  errno = 0;
  stream_->flush();
  if (file_) {
    file_->close();
  }
  // A failed write leaves temporary_ set, so the destructor removes it and the target stays as it
  // was.
  if (stream_->fail()) {
    const int reason = errno;
    throw ScenarioError(option_,
                        "writing " + (file_ ? path_ : std::string("standard output")) + " failed" +
                            (reason != 0 ? ": " + std::string(std::strerror(reason)) : ""));
  }
  if (!temporary_.empty()) {
    // The rename replaces the target in one step.
    if (rename(temporary_.c_str(), target_.c_str()) != 0) {
      const int reason = errno;
      throw ScenarioError(option_, "cannot put " + path_ + " in place: " + std::strerror(reason));
    }
    // Cleared so that the destructor leaves the renamed file alone.
    temporary_.clear();
  }
}

} // namespace vb
