#include "Scenario/ScenarioParsing.h"

#include <fstream>
#include <sstream>

namespace vb {

nlohmann::ordered_json ParseJsonText(const std::string &text, const std::string &origin) {
  try {
    return nlohmann::ordered_json::parse(text);
  } catch (const nlohmann::ordered_json::parse_error &error) {
    // Turn the byte offset into the line and column an editor shows.
    size_t line = 1, column = 1;
    for (size_t i = 0; i + 1 < error.byte && i < text.size(); i++) {
      column = text[i] == '\n' ? 1 : column + 1;
      line += text[i] == '\n' ? 1 : 0;
    }
    std::string what = error.what();
    const size_t detail = what.find("syntax error");
    throw ScenarioError(origin,
                        "malformed JSON at line " + std::to_string(line) + ", column " +
                            std::to_string(column) +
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
  if (root.Has("steps")) {
    scenario.steps = ParseStepsSection(root["steps"]);
  }
  return scenario;
}

Scenario LoadScenario(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw ScenarioError(path, "cannot open the scenario file");
  }
  std::ostringstream text;
  text << file.rdbuf();
  try {
    return ParseScenario(ParseJsonText(text.str(), path));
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
    std::ifstream file(origin, std::ios::binary);
    if (!file) {
      throw ScenarioError(origin, "cannot open the board file");
    }
    std::ostringstream content;
    content << file.rdbuf();
    text = content.str();
  }
  const nlohmann::ordered_json document = ParseJsonText(text, origin);
  return ParseBoardSection(JsonField(document, "board"));
}

} // namespace vb
