/*
 * Encoding and decoding share one alphabet string: the encoder indexes it directly, and the
 * decoder uses a reverse table built from it at compile time, so the two directions cannot drift
 * apart. The decoder makes all its checks before it produces a byte, in the order symbols, length,
 * padding, spare bits. The first fault found sets the error and returns with ok false and no
 * bytes.
 */
#include "src/main/base64.hpp"

#include <array>

namespace tw::app {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Bytes outside the alphabet stay -1. That includes '=', so one followed by any other symbol is
// reported as an invalid symbol.
constexpr std::array<int, 256> make_reverse() {
  std::array<int, 256> table{};
  for (int& v : table) v = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}
constexpr std::array<int, 256> kReverse = make_reverse();

std::string symbol_error(const char* what, unsigned char byte, std::size_t offset) {
  return std::string(what) + " " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One or two bytes remain. A single 0x4D gives v = 0x4D0000, symbols 19 and 16, hence "TQ==".
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

Base64Decoded base64_decode(std::string_view text) {
  Base64Decoded result;
  std::size_t body = text.size();
  while (body > 0 && text[body - 1] == '=') --body;
  for (std::size_t i = 0; i < body; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (kReverse[c] < 0) {
      result.error = symbol_error("Invalid symbol", c, i);
      return result;
    }
  }
  std::size_t padding = text.size() - body;
  // A lone leftover symbol carries 6 bits, too few for a byte, whatever padding follows.
  if (body % 4 == 1) {
    result.error = "Invalid input length.";
    return result;
  }
  if (padding != (4 - body % 4) % 4) {
    result.error = "Invalid padding";
    return result;
  }
  if (body % 4 != 0) {
    unsigned char last = static_cast<unsigned char>(text[body - 1]);
    // Two symbols hold 12 bits for one byte, leaving 4 spare; three hold 18 for two bytes, leaving
    // 2. "TR==" is refused because R is 17 and 17 & 0x0F is 1.
    int unused_bits_mask = body % 4 == 2 ? 0x0F : 0x03;
    if ((kReverse[last] & unused_bits_mask) != 0) {
      result.error = symbol_error("Invalid last symbol", last, body - 1);
      return result;
    }
  }
  result.bytes.reserve(body / 4 * 3 + 2);
  // Old bits shift out at the top harmlessly: at most 12 are pending at once, and the mask below
  // drops the rest.
  unsigned accumulator = 0;
  int bits = 0;
  for (std::size_t i = 0; i < body; ++i) {
    accumulator = (accumulator << 6) | static_cast<unsigned>(kReverse[static_cast<unsigned char>(text[i])]);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      result.bytes += static_cast<char>((accumulator >> bits) & 0xFF);
    }
  }
  result.ok = true;
  return result;
}

}  // namespace tw::app
