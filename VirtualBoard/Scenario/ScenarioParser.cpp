// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Scenario/ScenarioParsing.h"

#include "Core/InputFile.h"

#include <unordered_set>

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

// Builds the document as the parser reads it, in time linear in its length:
// each key is looked up once, to refuse it written twice, and members and
// elements are appended, never searched for. Knows the path of the value it
// is reading, so that a complaint names it the way a scenario's fields are.
class DocumentBuilder {
public:
  using Json = nlohmann::ordered_json;

  DocumentBuilder(const std::string &text, std::string origin)
      : text_(text), origin_(std::move(origin)) {}

  bool null() { return Add(Json(nullptr)); }
  bool boolean(bool value) { return Add(Json(value)); }
  bool number_integer(Json::number_integer_t value) { return Add(Json(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return Add(Json(value)); }
  bool number_float(Json::number_float_t value, const Json::string_t &) { return Add(Json(value)); }
  bool string(Json::string_t &value) { return Add(Json(std::move(value))); }
  bool binary(Json::binary_t &) { return false; } // JSON text has none
  bool start_object(size_t) {
    frames_.push_back(Frame{Json::object(), false, {}, {}});
    return true;
  }
  bool key(Json::string_t &name) {
    Frame &frame = frames_.back();
    frame.key = name;
    if (!frame.keys.insert(name).second) {
      throw ScenarioError(Path(),
                          "the key \"" + name + "\" appears twice in one object; expected it once");
    }
    return true;
  }
  bool end_object() { return Close(); }
  bool start_array(size_t) {
    frames_.push_back(Frame{Json::array(), true, {}, {}});
    return true;
  }
  bool end_array() { return Close(); }
  bool parse_error(size_t position, const std::string &token,
                   const nlohmann::detail::exception &error) {
    const std::string where = Where(text_, position == 0 ? 0 : position - 1);
    if (dynamic_cast<const nlohmann::detail::out_of_range *>(&error) != nullptr) {
      throw ScenarioError(Path(), "the number " + token + " is too large to read (" + where +
                                      "); expected a number that fits 64 bits");
    }
    const std::string what = error.what();
    const size_t detail = what.find("syntax error");
    throw ScenarioError(origin_,
                        "malformed JSON at " + where +
                            (detail == std::string::npos ? "" : ": " + what.substr(detail)));
  }

  Json Result() { return std::move(result_); }

private:
  struct Frame {
    Json value;
    bool array;
    std::string key; // of the member being read
    std::unordered_set<std::string> keys;
  };

  bool Add(Json value) {
    if (frames_.empty()) {
      result_ = std::move(value);
    } else if (frames_.back().array) {
      frames_.back().value.get_ref<Json::array_t &>().push_back(std::move(value));
    } else {
      // A new key: appended, where the object's own insertion would search.
      Frame &frame = frames_.back();
      frame.value.get_ref<Json::object_t &>().Json::object_t::Container::emplace_back(
          frame.key, std::move(value));
    }
    return true;
  }

  bool Close() {
    Json value = std::move(frames_.back().value);
    frames_.pop_back();
    return Add(std::move(value));
  }

  // The value being read: each array's next element, each object's member.
  std::string Path() const {
    std::string path;
    for (const Frame &frame : frames_) {
      if (frame.array) {
        path += "[" + std::to_string(frame.value.size()) + "]";
      } else if (&frame != &frames_.front() || !frame.key.empty()) {
        path += (path.empty() ? "" : ".") + frame.key;
      }
    }
    return path.empty() ? origin_ : path;
  }

  const std::string &text_;
  std::string origin_;
  std::vector<Frame> frames_;
  Json result_;
};

} // namespace

nlohmann::ordered_json ParseJsonText(const std::string &text, const std::string &origin) {
  CheckDepth(text, origin);
  DocumentBuilder builder(text, origin);
  nlohmann::ordered_json::sax_parse(text, &builder);
  return builder.Result();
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

Scenario LoadScenario(const std::string &path, std::istream &standardInput) {
  const std::string origin = path == "-" ? "standard input" : path;
  const std::string text =
      ReadInputFile(path, "a scenario file", kMaxDocumentBytes, &standardInput);
  try {
    return ParseScenario(ParseJsonText(text, origin));
  } catch (const ScenarioError &error) {
    if (std::string(error.what()).starts_with(origin + ":")) {
      throw;
    }
    throw ScenarioError(origin, error.what());
  }
}

BoardConfig ParseBoardArgument(const std::string &argument, std::istream &standardInput) {
  std::string origin = "--board";
  std::string text = argument;
  if (argument.starts_with("@")) {
    const std::string path = argument.substr(1);
    origin = path == "-" ? "standard input" : path;
    text = ReadInputFile(path, "a board file", kMaxDocumentBytes, &standardInput);
  }
  const nlohmann::ordered_json document = ParseJsonText(text, origin);
  return ParseBoardSection(JsonField(document, "board"));
}

} // namespace vb
