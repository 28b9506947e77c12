// The state behind an application handle. The base class is the "detached" shell (no event loop); the
// GTK back end derives from it and adds windows, monitors and the main loop.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/shell/app.hpp"
#include "src/shell/events.hpp"

namespace asio {
class thread_pool;
}

namespace tw::shell {

class AppCore {
 public:
  // workers: threads of the worker pool; 0 for max(2, the machine's cores).
  AppCore(std::string identifier, std::string origin, nlohmann::json plugin_settings, unsigned workers = 0);
  virtual ~AppCore();
  AppCore(const AppCore&) = delete;
  AppCore& operator=(const AppCore&) = delete;

  const std::string& identifier() const { return identifier_; }
  const std::string& origin() const { return origin_; }
  const nlohmann::json& plugin_settings() const { return plugin_settings_; }

  // Posts fn to the main loop; false when no loop runs.
  virtual bool post(std::function<void()> fn);
  virtual bool on_main_thread() const { return false; }
  virtual Status create_window(WindowSpec spec);
  virtual Status close_window(std::string label);
  virtual Result<std::vector<Monitor>> monitors();
  virtual Result<std::optional<Monitor>> primary_monitor();
  // Delivers one event message to a page's callback (main thread).
  virtual void deliver_event(const std::string& window, std::uint64_t handler, const std::string& message_json);

  // Window labels in use, including windows whose creation is posted but not yet carried out.
  bool has_window(const std::string& label) const;
  std::vector<std::string> window_labels() const;
  bool reserve_label(const std::string& label);  // false when taken
  void release_label(const std::string& label);

  void spawn(std::function<void()> task);
  void spawn_blocking(std::function<void()> task);
  void spawn_in_order(std::function<void()> task);
  void emit(const std::string& event, const nlohmann::json& payload);
  EventHub& events() { return events_; }

 private:
  std::string identifier_;
  std::string origin_;
  nlohmann::json plugin_settings_;
  unsigned workers_;
  mutable std::mutex labels_mutex_;
  std::set<std::string> labels_;
  std::once_flag pool_once_;
  std::unique_ptr<asio::thread_pool> pool_;
  // Tasks waiting for the thread that runs them in order; shared with that thread, which may outlive the core.
  struct InOrder {
    std::mutex mutex;
    std::deque<std::function<void()>> waiting;
    bool running = false;  // the thread is running (it ends when none is left)
  };
  std::shared_ptr<InOrder> in_order_ = std::make_shared<InOrder>();
  EventHub events_;
};

inline constexpr const char* kNoEventLoop = "the event loop is not running";

}  // namespace tw::shell
