// SPDX-License-Identifier: BSD-2-Clause-Patent
// The docs say what the program does: the reference in docs/Scenarios.md
// names every field every event carries (and no other) and every command
// with its name, and every sample command of the README and the docs runs,
// printing what the sample shows.
#include "Core/Hex.h"
#include "Devices/EcCommands.h"
#include "EcsimProgram.h"
#include "Scenario/EventFields.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

namespace vb {
namespace {

std::string Reference() {
  std::ifstream file(std::string(EC_SOURCE_DIR) + "/docs/Scenarios.md");
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The table row that starts with `first` in its first cell, in the section
// that begins with `heading`.
std::string Row(const std::string &reference, const std::string &heading,
                const std::string &first) {
  const size_t at = reference.find("\n| " + first + " |", reference.find("\n" + heading + "\n"));
  if (at == std::string::npos) {
    return "";
  }
  return reference.substr(at + 1, reference.find('\n', at + 1) - at - 1);
}

TEST(Documentation, TheTraceTableNamesEveryFieldOfEveryEvent) {
  const std::string reference = Reference();
  for (const EventShape &shape : EventShapes()) {
    const std::string row = Row(reference, "## Trace", "`" + std::string(shape.kind) + "`");
    ASSERT_FALSE(row.empty()) << shape.kind;
    for (const FieldShape &field : shape.fields) {
      EXPECT_NE(row.find("`" + std::string(field.name) + "`"), std::string::npos)
          << shape.kind << " lacks " << field.name << ": " << row;
    }
  }
}

// What the examples emit (and the register accesses of one): no field the
// reference does not name.
TEST(Documentation, EventsCarryOnlyTheFieldsTheReferenceNames) {
  const std::string examples = std::string(EC_SOURCE_DIR) + "/examples";
  std::vector<std::vector<std::string>> runs = {
      {"run", "--quiet", "--mmio", examples + "/healthy-boot.json"}};
  for (const auto &entry : std::filesystem::directory_iterator(examples)) {
    runs.push_back({"run", "--quiet", entry.path().string()});
  }
  for (std::vector<std::string> &run : runs) {
    ScratchFile trace("trace.jsonl");
    run.insert(run.end(), {"--trace", trace.path()});
    ASSERT_EQ(Ecsim(run).status, 0) << run[2];
    std::istringstream lines(trace.Read());
    std::string line;
    while (std::getline(lines, line)) {
      const auto event = nlohmann::json::parse(line);
      const EventShape *shape = FindEventShape(event["ev"]);
      ASSERT_NE(shape, nullptr) << line;
      for (auto it = event.begin(); it != event.end(); ++it) {
        EXPECT_TRUE(it.key() == "t" || it.key() == "ev" || shape->Field(it.key()) != nullptr)
            << it.key() << " in " << line;
      }
    }
  }
}

TEST(Documentation, TheCommandTableNamesEveryCommand) {
  const std::string reference = Reference();
  for (const EcCommandInfo &command : EcCommandTable()) {
    const std::string row = Row(reference, "### The commands", Hex(command.code, 4));
    EXPECT_NE(row.find(std::string("| `") + command.name + "` |"), std::string::npos)
        << Hex(command.code, 4) << ": " << row;
  }
}

std::string ReadSource(const std::string &name) {
  std::ifstream file(std::string(EC_SOURCE_DIR) + "/" + name);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// A command in a code block of a doc, with the output shown beneath it when
// it is written as a terminal session ("$ command", then what it prints).
struct DocCommand {
  std::string where; // "README.md:85"
  std::string command;
  std::vector<std::string> shown;
};

// Every command line of the docs' code blocks that runs the program or
// configures a build: synopses (with [OPTIONS] in brackets) are not run.
std::vector<DocCommand> DocCommands(std::vector<std::string> &bare) {
  std::vector<std::string> docs = {"README.md"};
  for (const auto &entry : std::filesystem::directory_iterator(EC_SOURCE_DIR "/docs")) {
    docs.push_back("docs/" + entry.path().filename().string());
  }
  std::vector<DocCommand> commands;
  for (const std::string &doc : docs) {
    std::istringstream lines(ReadSource(doc));
    std::string line;
    bool fenced = false;
    DocCommand *session = nullptr; // the command whose output the block goes on showing
    for (size_t number = 1; std::getline(lines, line); number++) {
      if (line.starts_with("```")) {
        fenced = !fenced;
        session = nullptr;
        continue;
      }
      const bool indented = !fenced && line.starts_with("    ");
      if (!fenced && !indented) {
        session = line.empty() ? session : nullptr;
        continue;
      }
      const std::string text = indented ? line.substr(4) : line;
      const bool shownSession = text.starts_with("$ ");
      const std::string command = shownSession ? text.substr(2) : text;
      if (command.starts_with("ecsim ")) {
        bare.push_back(doc + ":" + std::to_string(number));
      }
      const bool runs =
          command.starts_with("build/host/ecsim ") || command.starts_with("cmake --preset ");
      if (runs && command.find('[') == std::string::npos) {
        commands.push_back({doc + ":" + std::to_string(number), command, {}});
        session = shownSession ? &commands.back() : nullptr;
      } else if (session != nullptr) {
        session->shown.push_back(text);
      }
    }
  }
  return commands;
}

// The words of a command as a shell splits them (quotes, a glob of files),
// up to a pipe.
std::vector<std::string> Words(const std::string &command) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (char c : command) {
    if (quote != 0) {
      if (c == quote) {
        quote = 0;
      } else {
        word += c;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
      inWord = true;
    } else if (c == ' ' || c == '|') {
      if (inWord) {
        words.push_back(word);
      }
      word.clear();
      inWord = false;
      if (c == '|') {
        return words;
      }
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) {
    words.push_back(word);
  }
  std::vector<std::string> expanded;
  for (const std::string &each : words) {
    const size_t star = each.find('*');
    if (star == std::string::npos) {
      expanded.push_back(each);
      continue;
    }
    const std::filesystem::path pattern(each);
    std::vector<std::string> matches;
    const std::string name = pattern.filename().string();
    const std::string prefix = name.substr(0, name.find('*'));
    const std::string suffix = name.substr(name.find('*') + 1);
    for (const auto &entry :
         std::filesystem::directory_iterator(EC_SOURCE_DIR "/" + pattern.parent_path().string())) {
      const std::string file = entry.path().filename().string();
      if (file.starts_with(prefix) && file.ends_with(suffix)) {
        matches.push_back((pattern.parent_path() / file).string());
      }
    }
    std::sort(matches.begin(), matches.end());
    expanded.insert(expanded.end(), matches.begin(), matches.end());
  }
  return expanded;
}

// What legitimately moves between runs of a changed driver: virtual times.
std::string WithoutTimes(const std::string &text) {
  static const std::regex kTimes(R"(\d+\.\d{3} ms|"t":\d+)");
  return std::regex_replace(text, kTimes, "#");
}

// A shown line against a printed one: "..." stands for any text.
bool Shows(const std::string &printed, const std::string &shown) {
  const std::string line = WithoutTimes(printed);
  std::vector<std::string> parts;
  const std::string pattern = WithoutTimes(shown);
  for (size_t from = 0;;) {
    const size_t dots = pattern.find("...", from);
    parts.push_back(pattern.substr(from, dots - from));
    if (dots == std::string::npos) {
      break;
    }
    from = dots + 3;
  }
  if (parts.size() == 1) {
    return line == pattern;
  }
  if (!line.starts_with(parts.front()) || !line.ends_with(parts.back()) ||
      line.size() < parts.front().size() + parts.back().size()) {
    return false;
  }
  size_t at = parts.front().size();
  for (size_t i = 1; i + 1 < parts.size(); i++) {
    at = line.find(parts[i], at);
    if (at == std::string::npos) {
      return false;
    }
    at += parts[i].size();
  }
  return at <= line.size() - parts.back().size();
}

// Each sample command of the docs runs as written from the repository's
// root (its output files go to a scratch directory), and what the sample
// shows beneath it is printed in that order: the report's lines, the
// events, the suite's closing count, virtual times aside. The samples run
// the default image, the host build.
TEST(Documentation, EverySampleCommandRunsAndPrintsWhatItShows) {
  if (!DriverIsHostBuild()) {
    GTEST_SKIP() << "the samples run the host build";
  }
  std::vector<std::string> bare;
  const std::vector<DocCommand> commands = DocCommands(bare);
  EXPECT_TRUE(bare.empty()) << "ecsim is not on PATH; write build/host/ecsim: " << bare.front();
  ASSERT_GE(commands.size(), 8u);
  ScratchFile scratch("outputs");
  const std::filesystem::path home = std::filesystem::current_path();
  for (const DocCommand &doc : commands) {
    SCOPED_TRACE(doc.where + ": " + doc.command);
    std::vector<std::string> words = Words(doc.command);
    bool runs = true;
    for (size_t i = 0; i + 1 < words.size(); i++) {
      // Files the sample writes land in the scratch directory.
      if ((words[i] == "--junit" || words[i] == "--trace" || words[i] == "--vcd" ||
           words[i] == "-B") &&
          words[i + 1] != "-") {
        words[i + 1] = scratch.Beside(std::filesystem::path(words[i + 1]).filename().string());
      }
      if (words[i] == "--image" && !std::filesystem::exists(EC_SOURCE_DIR "/" + words[i + 1])) {
        runs = false; // the shipped image is not built here
      }
    }
    if (!runs) {
      continue;
    }
    std::string printed;
    if (words[0] == "cmake") {
      std::string line = "cd " EC_SOURCE_DIR " &&";
      for (const std::string &word : words) {
        line += " '" + word + "'";
      }
      EXPECT_EQ(std::system((line + " > " + scratch.Beside("cmake.log") + " 2>&1").c_str()), 0);
      continue;
    }
    std::filesystem::current_path(EC_SOURCE_DIR);
    const EcsimResult result = Ecsim(std::vector<std::string>(words.begin() + 1, words.end()));
    std::filesystem::current_path(home);
    EXPECT_NE(result.status, 2) << result.err;
    std::vector<std::string> lines;
    std::istringstream all(result.out + result.err);
    for (std::string line; std::getline(all, line);) {
      lines.push_back(line);
    }
    size_t at = 0;
    for (const std::string &shown : doc.shown) {
      if (shown == "..." || shown.empty()) {
        continue;
      }
      while (at < lines.size() && !Shows(lines[at], shown)) {
        at++;
      }
      EXPECT_LT(at, lines.size()) << "not printed (in this order): " << shown;
      at = at < lines.size() ? at + 1 : 0;
    }
  }
}

} // namespace
} // namespace vb
