// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Scenario/ScenarioParsing.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace vb {

namespace {

// Deeper than any scenario needs (a step inside `during` with an answer list
// is six levels down), and shallow enough that no reader recurses far.
constexpr size_t kMaxDepth = 64;

// Line and column, as an editor shows them, of byte `offset` of `text`.
std::string Where(const std::string &text, size_t offset) {
  size_t line = 1, column = 1;
  for (size_t i = 0; i < offset && i < text.size(); i++) {
    column = text[i] == '\n' ? 1 : column + 1;
    line += text[i] == '\n' ? 1 : 0;
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Refuses nesting past kMaxDepth before the parser builds anything.
void CheckDepth(const std::string &text, const std::string &origin) {
  size_t depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); i++) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        i++;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) {
        throw ScenarioError(origin, "nested deeper than " + std::to_string(kMaxDepth) +
                                        " levels at " + Where(text, i));
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      depth--;
    }
  }
}

// The path of each value as the parser walks the document, so that a key
// written twice is named the way a scenario's fields are.
class KeyTracker {
public:
  explicit KeyTracker(std::string origin) : origin_(std::move(origin)) {}

  bool operator()(int, nlohmann::ordered_json::parse_event_t event,
                  nlohmann::ordered_json &parsed) {
    using Event = nlohmann::ordered_json::parse_event_t;
    switch (event) {
    case Event::object_start:
    case Event::array_start:
      Element();
      frames_.push_back(Frame{event == Event::array_start, 0, {}, {}});
      break;
    case Event::object_end:
    case Event::array_end:
      frames_.pop_back();
      break;
    case Event::key: {
      Frame &frame = frames_.back();
      frame.key = parsed.get<std::string>();
      if (!frame.keys.insert(frame.key).second) {
        throw ScenarioError(Path(), "the key \"" + frame.key +
                                        "\" appears twice in one object; expected it once");
      }
      break;
    }
    case Event::value:
      Element();
      break;
    }
    return true;
  }

private:
  struct Frame {
    bool array;
    size_t count; // elements seen so far, for an array
    std::string key;
    std::set<std::string> keys;
  };

  void Element() {
    if (!frames_.empty() && frames_.back().array) {
      frames_.back().count++;
    }
  }

  std::string Path() const {
    std::string path;
    for (const Frame &frame : frames_) {
      if (frame.array) {
        path += "[" + std::to_string(frame.count - 1) + "]";
      } else if (&frame != &frames_.front() || !frame.key.empty()) {
        path += (path.empty() ? "" : ".") + frame.key;
      }
    }
    return path.empty() ? origin_ : path;
  }

  std::string origin_;
  std::vector<Frame> frames_;
};

} // namespace

nlohmann::ordered_json ParseJsonText(const std::string &text, const std::string &origin) {
  CheckDepth(text, origin);
  try {
    return nlohmann::ordered_json::parse(text, KeyTracker(origin));
  } catch (const nlohmann::ordered_json::parse_error &error) {
    std::string what = error.what();
    const size_t detail = what.find("syntax error");
    throw ScenarioError(origin,
                        "malformed JSON at " + Where(text, error.byte == 0 ? 0 : error.byte - 1) +
                            (detail == std::string::npos ? "" : ": " + what.substr(detail)));
  }
}

Scenario ParseScenario(const nlohmann::ordered_json &document) {
  const JsonField root(document, "");
  if (!document.is_object()) {
    throw ScenarioError("scenario", "expected an object with \"board\" and \"steps\", got " +
                                        Describe(document));
  }
  root.RequireObject({"description", "board", "steps"});
  Scenario scenario;
  if (root.Has("description")) {
    scenario.description = root["description"].String();
  }
  if (root.Has("board")) {
    scenario.board = ParseBoardSection(root["board"]);
  }
  if (!root.Has("steps")) {
    throw ScenarioError("steps", "missing; expected the list of steps (a scenario without steps "
                                 "runs nothing and checks nothing)");
  }
  scenario.steps = ParseStepsSection(root["steps"]);
  if (scenario.steps.empty()) {
    throw ScenarioError("steps", "an empty list; expected at least one step");
  }
  return scenario;
}

namespace {

std::string ReadTextFile(const std::string &path, const std::string &what) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    throw ScenarioError(path, "a directory; expected " + what);
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    const int reason = errno;
    throw ScenarioError(path, "cannot open " + what + ": " + std::strerror(reason));
  }
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) {
    const int reason = errno;
    throw ScenarioError(path, "cannot read " + what + ": " + std::strerror(reason));
  }
  return text.str();
}

} // namespace

Scenario LoadScenario(const std::string &path) {
  const std::string text = ReadTextFile(path, "a scenario file");
  try {
    return ParseScenario(ParseJsonText(text, path));
  } catch (const ScenarioError &error) {
    if (std::string(error.what()).starts_with(path + ":")) {
      throw;
    }
    throw ScenarioError(path, error.what());
  }
}

BoardConfig ParseBoardArgument(const std::string &argument) {
  std::string origin = "--board";
  std::string text = argument;
  if (argument.starts_with("@")) {
    origin = argument.substr(1);
    text = ReadTextFile(origin, "a board file");
  }
  const nlohmann::ordered_json document = ParseJsonText(text, origin);
  return ParseBoardSection(JsonField(document, "board"));
}

} // namespace vb
