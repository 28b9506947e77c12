/*
 * Writes a step's wall-clock time to standard error; the environment is read on the first call
 * only, so setting the variable later changes nothing.
 */
#include "src/shell/startup_trace.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace tw::shell {

void trace_startup(const char* step) {
  static const bool enabled = std::getenv("TW_STARTUP_TRACE") != nullptr;
  if (!enabled) return;
  auto now = std::chrono::system_clock::now().time_since_epoch();
  double ms = std::chrono::duration<double, std::milli>(now).count();
  std::fprintf(stderr, "startup-trace %.1f %s\n", ms, step);
}

}  // namespace tw::shell
