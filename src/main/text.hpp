// Text helpers of the command layer: UTF-8 checks, lossy conversion of paths, descriptions of JSON values.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tw::app {

bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text, every invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// A path as text for an answer: its bytes, invalid sequences replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

// How an argument reader names a value it did not expect: "null", "boolean `true`", "integer `7`",
// "floating point `1.5`", "string \"abc\"", "sequence", "map".
std::string describe_found(const nlohmann::json& value);

}  // namespace tw::app
