// Building and running the shell: plug-ins in order, one command handler, one setup step.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/shell/app.hpp"
#include "src/shell/command.hpp"
#include "src/shell/plugin.hpp"
#include "src/shell/result.hpp"

namespace tw::shell {

// One response of the private scheme.
struct AssetResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// What the shell needs of the application configuration; start-up fills it from the built context.
struct RunConfig {
  std::string identifier;
  std::string scheme = "twapp";  // the private scheme; pages live at {scheme}://localhost/
  std::vector<WindowSpec> windows;
  nlohmann::json plugin_settings = nlohmann::json::object();  // plug-in name -> settings
  // Answers one request of the private scheme, given its full URL.
  std::function<AssetResponse(const std::string& url)> serve_asset;
  // The access test of a plug-in command from a page (command, window label, page URL): true when admitted.
  std::function<bool(const std::string& command, const std::string& window, const std::string& page_url)> allowed;
  // The windows' icon: RGBA rows, top to bottom (empty: none).
  std::vector<std::uint8_t> icon_rgba;
  int icon_width = 0;
  int icon_height = 0;
  bool automation = false;  // allow WebDriver to drive the windows
};

using SetupStep = std::function<Status(const AppHandle&)>;

class Application;

class Builder {
 public:
  Builder& plugin(std::unique_ptr<Plugin> plugin);
  Builder& invoke_handler(CommandHandler handler);  // a second call replaces the first
  Builder& setup(SetupStep step);                   // a second call replaces the first

  // Starts the toolkit and prepares the shell; fails when no display can be opened.
  Result<std::unique_ptr<Application>> build(RunConfig config);

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  CommandHandler handler_;
  SetupStep setup_;
};

class Application {
 public:
  virtual ~Application() = default;
  virtual AppHandle handle() const = 0;
  // Runs the event loop: creates the configured windows, runs the setup step, and returns the exit code
  // (0) once the last window has closed.
  virtual int run() = 0;
};

}  // namespace tw::shell
