// The two structured command arguments and how they are read from JSON, with the exact reasons the
// page sees when a value does not fit.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tw::app {

struct WriteFileArgs {
  std::string file_path;                // "filePath"
  std::string data;                     // "data"
  std::optional<std::string> encoding;  // "encoding": absent and null both mean none
};

struct SaveProjectArgs {
  std::optional<std::string> file_path;  // "filePath": absent and null both mean none
  nlohmann::json data;                   // "data": any JSON value, null included
};

// A record read, or the reason it could not be.
template <class T>
struct ReadOutcome {
  std::optional<T> record;
  std::string reason;
};

// An object's entries in the order the object holds them. A parsed nlohmann object holds each key once,
// in sorted order; the reader itself also handles repeated keys.
using JsonEntries = std::vector<std::pair<std::string_view, const nlohmann::json*>>;
JsonEntries entries_of(const nlohmann::json& object);

ReadOutcome<WriteFileArgs> read_write_file_args(const nlohmann::json& value);
ReadOutcome<SaveProjectArgs> read_save_project_args(const nlohmann::json& value);
ReadOutcome<WriteFileArgs> read_write_file_args(const JsonEntries& entries);
ReadOutcome<SaveProjectArgs> read_save_project_args(const JsonEntries& entries);

// A text argument: a JSON string, else "invalid type: {found}, expected a string".
ReadOutcome<std::string> read_text(const nlohmann::json& value);

}  // namespace tw::app
