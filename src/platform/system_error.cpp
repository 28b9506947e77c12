#include "src/platform/system_error.hpp"

#include <cstring>

namespace tw::platform {

std::string system_error_text(int errnum) {
  char buffer[256];
  // GNU strerror_r: returns a pointer to the message, which may or may not be buffer.
  const char* message = strerror_r(errnum, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(errnum) + ")";
}

}  // namespace tw::platform
