// The JSON texts the commands read and write: the project file text (pretty, sorted keys), compact text,
// and the strict reading of a file's text as exactly one JSON value.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tw::app {

// Keys sorted at every depth, two-space indentation, {} and [] for empty containers, no final line break.
std::string project_file_text(const nlohmann::json& value);

// Compact JSON (no white space between tokens); keys sorted for json, field order for ordered_json.
std::string compact_text(const nlohmann::json& value);
std::string compact_text(const nlohmann::ordered_json& value);

struct ParsedJson {
  bool ok = false;
  nlohmann::json value;
  std::string error;  // the reader's description followed by " at line L column C"
};

// Exactly one JSON value, surrounded by nothing but spaces, tabs, line feeds and carriage returns; a
// byte-order mark is a fault. The text must already be valid UTF-8.
ParsedJson parse_json_text(std::string_view text);

}  // namespace tw::app
