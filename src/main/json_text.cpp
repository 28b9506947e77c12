#include "src/main/json_text.hpp"

#include <optional>
#include <utility>

#include "src/main/text.hpp"

namespace tw::app {
namespace {

constexpr std::size_t kMaxQuotedInput = 40;

// Deeper nesting than this is refused: writing such a value back out would overflow the stack.
constexpr std::size_t kMaxNesting = 10000;

// The line and column of the first bracket that opens a level beyond kMaxNesting, if any.
std::optional<std::pair<std::size_t, std::size_t>> too_deep_at(std::string_view text) {
  std::size_t depth = 0, line = 1, line_start = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxNesting) return std::pair(line, i - line_start + 1);
    } else if (c == ']' || c == '}') {
      if (depth > 0) --depth;
    } else if (c == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return std::nullopt;
}

// nlohmann's message is "[json.exception.parse_error.101] parse error at line L, column C: DESC".
// We answer "DESC at line L column C", with a long quoted piece of the input cut short.
std::string reader_error(const std::string& what) {
  std::string line = "1", column = "1", description = what;
  if (description.rfind("[json.exception.", 0) == 0) {
    if (std::size_t end = description.find("] "); end != std::string::npos) description.erase(0, end + 2);
  }
  static const std::string marker = "parse error at line ";
  if (std::size_t at = what.find(marker); at != std::string::npos) {
    std::size_t line_start = at + marker.size();
    std::size_t comma = what.find(", column ", line_start);
    std::size_t colon = comma == std::string::npos ? std::string::npos : what.find(": ", comma);
    if (colon != std::string::npos) {
      line = what.substr(line_start, comma - line_start);
      column = what.substr(comma + 9, colon - comma - 9);
      description = what.substr(colon + 2);
    }
  }
  static const std::string last_read = "; last read: '";
  if (std::size_t start = description.find(last_read); start != std::string::npos) {
    start += last_read.size();
    std::size_t end = description.find("'; expected ", start);
    if (end == std::string::npos) end = description.size() - 1;
    if (end > start && end - start > kMaxQuotedInput) {
      std::size_t cut = start + kMaxQuotedInput;
      while (cut > start && (static_cast<unsigned char>(description[cut]) & 0xC0) == 0x80) --cut;
      description = description.substr(0, cut) + "..." + description.substr(end);
    }
  }
  return lossy_utf8(description) + " at line " + line + " column " + column;
}

}  // namespace

std::string project_file_text(const nlohmann::json& value) {
  return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string compact_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string compact_text(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

ParsedJson parse_json_text(std::string_view text) {
  ParsedJson result;
  // nlohmann skips a leading byte-order mark silently; a project file must not carry one.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    result.error = "syntax error while parsing value - unexpected byte-order mark at line 1 column 1";
    return result;
  }
  if (auto at = too_deep_at(text)) {
    result.error = "recursion limit exceeded at line " + std::to_string(at->first) + " column " +
                   std::to_string(at->second);
    return result;
  }
  try {
    result.value = nlohmann::json::parse(text);
    result.ok = true;
  } catch (const nlohmann::json::exception& e) {
    result.error = reader_error(e.what());
  }
  return result;
}

}  // namespace tw::app
