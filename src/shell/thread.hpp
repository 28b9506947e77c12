// A named thread with a chosen stack size, run to completion while the caller waits.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "src/shell/result.hpp"

namespace tw::shell {

enum class ThreadOutcome { finished, could_not_start, failed };

struct ThreadResult {
  ThreadOutcome outcome = ThreadOutcome::finished;
  std::string error;  // the system's error text (could_not_start) or the failure's message (failed)
};

// Runs body on a new thread named `name` (at most 15 characters are kept) with `stack_size` bytes of stack
// and joins it. An exception escaping body ends the thread abnormally: outcome failed.
ThreadResult run_on_sized_thread(const std::string& name, std::size_t stack_size, std::function<void()> body);

}  // namespace tw::shell
