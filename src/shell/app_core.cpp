/*
 * Runs background tasks and carries events for the shell, with AppHandle as a thin front that
 * forwards to one shared AppCore. Work takes one of three routes: a worker pool made on first use,
 * a detached thread per task, or a queue drained by one thread at a time. An emitted event is
 * looked up in the EventHub, turned into JSON text and delivered on the main thread. The window
 * and loop calls here fail or do nothing, so a back end must override them before an event can
 * reach a page.
 */
#include "src/shell/app_core.hpp"

#include "src/platform/known_folders.hpp"

#include <algorithm>
#include <chrono>
#include <future>
#include <cstdlib>
#include <system_error>
#include <thread>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

namespace tw::shell {

AppCore::AppCore(std::string identifier, std::string origin, nlohmann::json plugin_settings, unsigned workers)
    : identifier_(std::move(identifier)),
      origin_(std::move(origin)),
      plugin_settings_(std::move(plugin_settings)),
      workers_(workers) {}

// Defined here, where asio::thread_pool is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
AppCore::~AppCore() = default;

bool AppCore::post(std::function<void()>) { return false; }
Status AppCore::create_window(WindowSpec) { return kNoEventLoop; }
Status AppCore::close_window(std::string) { return kNoEventLoop; }
Result<std::vector<Monitor>> AppCore::monitors() { return Result<std::vector<Monitor>>::fail(kNoEventLoop); }
Result<std::optional<Monitor>> AppCore::primary_monitor() {
  return Result<std::optional<Monitor>>::fail(kNoEventLoop);
}
void AppCore::deliver_event(const std::string&, std::uint64_t, const std::string&) {}

bool AppCore::has_window(const std::string& label) const {
  std::lock_guard lock(labels_mutex_);
  return labels_.count(label) > 0;
}

std::vector<std::string> AppCore::window_labels() const {
  std::lock_guard lock(labels_mutex_);
  return {labels_.begin(), labels_.end()};
}

// Test and claim happen under one lock, so of two threads asking for the same label only one gets
// true.
bool AppCore::reserve_label(const std::string& label) {
  std::lock_guard lock(labels_mutex_);
  return labels_.insert(label).second;
}

void AppCore::release_label(const std::string& label) {
  std::lock_guard lock(labels_mutex_);
  labels_.erase(label);
}

void AppCore::spawn(std::function<void()> task) {
  std::call_once(pool_once_, [this] {
    unsigned n = workers_ ? workers_ : std::max(2u, std::thread::hardware_concurrency());
    pool_ = std::make_unique<asio::thread_pool>(n);
  });
  asio::post(*pool_, std::move(task));
}

// The task sits behind a shared pointer so that it survives a failed thread start: the catch
// branch can still hand it to the pool.
void AppCore::spawn_blocking(std::function<void()> task) {
  auto shared = std::make_shared<std::function<void()>>(std::move(task));
  try {
    std::thread([shared] { (*shared)(); }).detach();
  } catch (const std::system_error&) {
    spawn([shared] { (*shared)(); });  // no thread to be had: the pool runs it after all
  }
}

// If task A starts the runner and B arrives while A runs, B is only queued and the same loop takes
// it next.
void AppCore::spawn_in_order(std::function<void()> task) {
  {
    std::lock_guard lock(in_order_->mutex);
    in_order_->waiting.push_back(std::move(task));
    if (in_order_->running) return;
    in_order_->running = true;
  }
  spawn_blocking([queue = in_order_] {
    for (;;) {
      std::function<void()> next;
      {
        std::lock_guard lock(queue->mutex);
        // The empty test and the clearing of running share a lock with the push, so a task added
        // at that moment is either seen here or starts a new runner.
        if (queue->waiting.empty()) {
          queue->running = false;
          return;
        }
        next = std::move(queue->waiting.front());
        queue->waiting.pop_front();
      }
      next();
    }
  });
}

void AppCore::emit(const std::string& event, const nlohmann::json& payload) {
  for (const auto& l : events_.listeners_of(event)) {
    nlohmann::json message = {{"event", event}, {"id", l.id}, {"payload", payload}};
    // Invalid UTF-8 in a payload becomes the replacement character; the default handler would
    // throw.
    std::string text = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (on_main_thread()) {
      deliver_event(l.window, l.handler, text);
    } else {
      post([this, window = l.window, handler = l.handler, text] { deliver_event(window, handler, text); });
    }
  }
}

// ---- the handle

const std::string& AppHandle::identifier() const { return core_->identifier(); }
const std::string& AppHandle::origin() const { return core_->origin(); }

// Yields a copy, or JSON null when there are no settings under that name.
nlohmann::json AppHandle::plugin_settings(std::string_view plugin) const {
  const auto& all = core_->plugin_settings();
  auto it = all.find(std::string(plugin));
  return it == all.end() ? nlohmann::json() : *it;
}

std::optional<std::filesystem::path> AppHandle::roaming_data_dir() const {
  return tw::platform::roaming_app_data_dir();
}

bool AppHandle::has_window(std::string_view label) const { return core_->has_window(std::string(label)); }
std::vector<std::string> AppHandle::window_labels() const { return core_->window_labels(); }
Status AppHandle::create_window(WindowSpec spec) const { return core_->create_window(std::move(spec)); }
Status AppHandle::close_window(std::string_view label) const { return core_->close_window(std::string(label)); }
Result<std::vector<Monitor>> AppHandle::available_monitors() const { return core_->monitors(); }
Result<std::optional<Monitor>> AppHandle::primary_monitor() const { return core_->primary_monitor(); }
void AppHandle::spawn(std::function<void()> task) const { core_->spawn(std::move(task)); }
void AppHandle::spawn_blocking(std::function<void()> task) const { core_->spawn_blocking(std::move(task)); }
void AppHandle::spawn_in_order(std::function<void()> task) const { core_->spawn_in_order(std::move(task)); }
bool AppHandle::run_on_main_thread(std::function<void()> fn) const { return core_->post(std::move(fn)); }

Status AppHandle::run_on_main_thread_and_wait(std::function<void()> fn) const {
  // On the main thread fn runs at once; waiting for a posted task there would block the very
  // thread that has to run it.
  if (core_->on_main_thread()) {
    fn();
    return std::nullopt;
  }
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> ran = done->get_future();
  if (!core_->post([fn = std::move(fn), done] {
        fn();
        done->set_value();
      }))
    return std::string(kNoEventLoop);
  // After ten seconds the caller gives up, but fn stays queued and may still run, so whatever it
  // refers to must outlive this call. The promise is shared for the same reason.
  if (ran.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return std::string("the event loop did not answer");
  return std::nullopt;
}
void AppHandle::emit(std::string event, nlohmann::json payload) const { core_->emit(event, payload); }

AppHandle make_detached_app(std::string identifier, nlohmann::json plugin_settings, unsigned workers) {
  return AppHandle(
      std::make_shared<AppCore>(std::move(identifier), "twapp://localhost", std::move(plugin_settings), workers));
}

}  // namespace tw::shell
