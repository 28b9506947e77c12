// Standard base64 (A-Z a-z 0-9 + /, "=" padding to a multiple of four), strict in what it reads.
#pragma once

#include <string>
#include <string_view>

namespace tw::app {

std::string base64_encode(std::string_view bytes);

struct Base64Decoded {
  bool ok = false;
  std::string bytes;
  std::string error;  // "Invalid symbol 33, offset 4.", "Invalid input length.", "Invalid last symbol ...", "Invalid padding"
};

// Exactly the padding the length needs (missing and surplus "=" are faults), no white space, and the
// unused low bits of the last symbol must be zero.
Base64Decoded base64_decode(std::string_view text);

}  // namespace tw::app
