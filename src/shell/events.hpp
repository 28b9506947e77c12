// The pages' event listeners ("plugin:event|listen"): which callback of which window hears which event.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tw::shell {

struct Listener {
  std::uint64_t id = 0;
  std::string window;
  std::string event;
  std::uint64_t handler = 0;  // the page's callback id (from transformCallback)
};

class EventHub {
 public:
  std::uint64_t listen(const std::string& window, const std::string& event, std::uint64_t handler);
  void unlisten(const std::string& window, std::uint64_t id);
  void drop_window(const std::string& window);  // its page went away
  std::vector<Listener> listeners_of(const std::string& event) const;

 private:
  mutable std::mutex mutex_;
  std::uint64_t next_id_ = 1;
  std::vector<Listener> listeners_;
};

// Event names the shell accepts: letters, digits, '-', '/', ':' and '_' (the same rule as the page's shell).
bool valid_event_name(const std::string& name);

}  // namespace tw::shell
