/*
 * Keeps the pages' event listeners in one list behind a mutex, from registration until unlisten or
 * the loss of their window, and checks event names.
 */
#include "src/shell/events.hpp"

#include <algorithm>

namespace tw::shell {

std::uint64_t EventHub::listen(const std::string& window, const std::string& event, std::uint64_t handler) {
  std::lock_guard lock(mutex_);
  std::uint64_t id = next_id_++;
  listeners_.push_back({id, window, event, handler});
  return id;
}

void EventHub::unlisten(const std::string& window, std::uint64_t id) {
  std::lock_guard lock(mutex_);
  // The window must match too, so a page cannot remove another window's listener by its id.
  std::erase_if(listeners_, [&](const Listener& l) { return l.id == id && l.window == window; });
}

void EventHub::drop_window(const std::string& window) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [&](const Listener& l) { return l.window == window; });
}

std::vector<Listener> EventHub::listeners_of(const std::string& event) const {
  std::lock_guard lock(mutex_);
  std::vector<Listener> out;
  for (const auto& l : listeners_)
    if (l.event == event) out.push_back(l);
  return out;
}

bool valid_event_name(const std::string& name) {
  if (name.empty()) return false;
  // The unsigned type matters: std::isalnum is undefined for negative values, which bytes above
  // 127 can be as plain char.
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

}  // namespace tw::shell
