/*
 * Checks and repairs UTF-8 and puts JSON values into words for error messages. The checker and the
 * repairer walk their input with one shared scanner that measures the sequence at an index, so
 * they agree on what is valid. Path conversion is the repairer run over the path's native bytes.
 * Descriptions of strings and floating-point values go through two private formatters, and no
 * state is kept between calls.
 */
#include "src/main/text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace tw::app {
namespace {

// Length of the valid UTF-8 sequence starting at bytes[i], or 0 when it is not one.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
  // Starts at C2 because C0 and C1 could only begin overlong forms of ASCII. The narrowed
  // second-byte ranges below do the same for longer forms: E0 80 80 fails since 80 is under A0,
  // and F4 90 would pass U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Must precede the reads below: E2 82 at the end of the input needs three bytes but has two.
  if (i + length > bytes.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// Rust-style debug quoting of a string, as argument errors show it.
std::string debug_quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          static const char* digits = "0123456789abcdef";
          out += "\\u{";
          if (c >= 0x10) out += digits[c >> 4];
          out += digits[c & 0xF];
          out += "}";
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// A double in plain decimal notation, shortest digits that read back, always with a decimal point.
std::string plain_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Fixed notation can be long: the largest double has 309 digits and the smallest needs 324
  // decimals.
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string text(buffer, ec == std::errc() ? end : buffer);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t length = utf8_sequence_length(bytes, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t length = utf8_sequence_length(bytes, i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      // Steps one byte, not the length the lead promised, so a good character after a broken one
      // survives: E2 82 41 becomes two replacement characters and "A".
      ++i;
    } else {
      out.append(bytes.substr(i, length));
      i += length;
    }
  }
  return out;
}

std::string path_text(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

std::string describe_found(const nlohmann::json& value) {
  using value_t = nlohmann::json::value_t;
  switch (value.type()) {
    case value_t::null: return "null";
    case value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    // Kept apart from the signed case so that values above the int64 maximum do not turn negative.
    case value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case value_t::number_float: return "floating point `" + plain_float(value.get<double>()) + "`";
    case value_t::string: return "string " + debug_quoted(value.get_ref<const std::string&>());
    case value_t::array: return "sequence";
    case value_t::object: return "map";
    case value_t::binary: return "byte array";
    case value_t::discarded: return "unit value";
  }
  return "unit value";
}

}  // namespace tw::app
