// Start-up timestamps for measuring where the time to the first answered command goes: with the
// environment variable TW_STARTUP_TRACE set, each step writes "startup-trace <ms since 1970> <step>" to the
// standard error stream (bench/desktop-startup.mjs reads them). Without it nothing is written.
#pragma once

namespace tw::shell {

void trace_startup(const char* step);

}  // namespace tw::shell
