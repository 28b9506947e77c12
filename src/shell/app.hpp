// The shell's application handle: what commands and plug-ins may ask of the running shell.
// A handle is a cheap, copyable reference; every operation may be called from any thread unless noted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/shell/result.hpp"

namespace tw::shell {

// A window to build. Sizes and positions are logical units (GTK application pixels).
struct WindowSpec {
  std::string label;
  std::string url = "index.html";  // a path (with optional query) inside the application's own origin
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> x;  // both or neither
  std::optional<double> y;
  bool resizable = true;
  bool decorations = true;
  bool always_on_top = false;
  bool fullscreen = false;  // borderless full screen on the monitor that holds the window...
  std::optional<int> fullscreen_monitor;  // ...or on this one (Monitor::index), wherever it was placed
  bool focus = true;
  bool visible = true;
};

// A monitor as the system reports it, in physical pixels on the virtual desktop.
struct Monitor {
  int index = 0;                    // its place in the system's list of monitors
  std::optional<std::string> name;  // the display device (output) name
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double scale_factor = 1.0;
};

class AppCore;  // the shell's state behind the handle (src/shell/app_core.hpp)

class AppHandle {
 public:
  AppHandle() = default;
  explicit AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

  // --- configuration
  const std::string& identifier() const;          // the application identifier (names the app-data folder)
  const std::string& origin() const;              // the private origin of the pages, e.g. "twapp://localhost"
  nlohmann::json plugin_settings(std::string_view plugin) const;  // null when the plug-in has none

  // --- per-user folders (resolved afresh on every call)
  // The per-user roaming data folder: $XDG_CONFIG_HOME, else $HOME/.config; nullopt when neither is set.
  std::optional<std::filesystem::path> roaming_data_dir() const;

  // --- windows
  bool has_window(std::string_view label) const;
  std::vector<std::string> window_labels() const;
  // Creates the window at once on the main thread; from another thread posts the creation and returns
  // without waiting. Fails at once for an empty label or one already in use, or when the event loop is not
  // running.
  Status create_window(WindowSpec spec) const;
  // A close request (the same as the window's close button), carried out at once on the main thread, else
  // posted; a window whose creation is still pending closes as soon as it exists. nullopt when requested;
  // a missing window is not checked here (ask has_window first).
  Status close_window(std::string_view label) const;

  // --- monitors (asked of the main thread when called from another)
  Result<std::vector<Monitor>> available_monitors() const;
  Result<std::optional<Monitor>> primary_monitor() const;

  // --- threads
  // Runs the task on the shell's worker pool; the pool is created by the first call.
  void spawn(std::function<void()> task) const;
  // Runs a task that may wait long (on the network, on the user) on a thread of its own, so it never holds
  // a worker of the pool, which serves the pages' assets and the ordinary tasks.
  void spawn_blocking(std::function<void()> task) const;
  // Runs such tasks one after another, in the order given, on one thread apart from the pool.
  void spawn_in_order(std::function<void()> task) const;
  // Posts the function to the main thread's event loop; false when the loop is not running.
  bool run_on_main_thread(std::function<void()> fn) const;
  // Runs the function on the main thread (at once when called there) and waits until it has run. Fails when
  // the loop is not running or does not get to it within 10 s; fn must then not touch the caller's state.
  Status run_on_main_thread_and_wait(std::function<void()> fn) const;

  // --- events: delivered to the pages' listeners of that event (all windows)
  void emit(std::string event, nlohmann::json payload) const;

  explicit operator bool() const { return core_ != nullptr; }
  const std::shared_ptr<AppCore>& core() const { return core_; }

 private:
  std::shared_ptr<AppCore> core_;
};

// A handle with no event loop and no windows: folders, settings and the worker pool work; window and
// monitor operations fail with "the event loop is not running". For tests of commands and plug-ins;
// workers sets the size of the worker pool (0: as the running program has it).
AppHandle make_detached_app(std::string identifier, nlohmann::json plugin_settings = nlohmann::json::object(),
                            unsigned workers = 0);

}  // namespace tw::shell
