// A shell plug-in: a named group of page commands ("plugin:{name}|{command}") with settings of its own.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "src/shell/app.hpp"
#include "src/shell/command.hpp"

namespace tw::shell {

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Called once on the main thread when the shell starts, before any window exists, with the plug-in's
  // settings from the configuration (null when it has none).
  virtual void start(const AppHandle& app, const nlohmann::json& settings) {
    (void)app;
    (void)settings;
  }
  // Runs one command that passed the access test (request.name is the full key). Returns false when the
  // plug-in has no such command; it must then not have answered.
  virtual bool handle(std::string_view command, CommandRequest& request) = 0;
};

}  // namespace tw::shell
