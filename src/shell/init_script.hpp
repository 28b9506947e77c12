// The user script injected at document start into each window's top frame: the shell's internals object.
#pragma once

#include <string>

namespace tw::shell {

inline constexpr const char* kMessageHandler = "tw_shell";

// label: the window's label; key: the window's secret, which proves a message came from this script.
std::string init_script(const std::string& label, const std::string& key);

}  // namespace tw::shell
