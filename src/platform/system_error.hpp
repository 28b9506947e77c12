// The operating system's message for an error number, in the form the commands answer.
#pragma once

#include <string>

namespace tw::platform {

// The system's text for errnum followed by " (os error N)", e.g. "No such file or directory (os error 2)".
std::string system_error_text(int errnum);

}  // namespace tw::platform
