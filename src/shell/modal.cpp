#include "src/shell/modal.hpp"

#include <deque>
#include <utility>

namespace tw::shell::modal {
namespace {

int open_dialogs = 0;
bool drain_posted = false;
std::deque<std::function<void()>> held;
std::function<bool(std::function<void()>)> poster;

void drain() {
  drain_posted = false;
  // A held request may open a dialog of its own: the ones behind it then wait for that one too.
  while (open_dialogs == 0 && !held.empty()) {
    std::function<void()> next = std::move(held.front());
    held.pop_front();
    next();
  }
}

void post_drain() {
  if (drain_posted || held.empty() || !poster) return;
  drain_posted = poster(&drain);
}

}  // namespace

Scope::Scope() { ++open_dialogs; }

Scope::~Scope() {
  if (--open_dialogs == 0) post_drain();
}

bool hold(std::function<void()> run) {
  if (open_dialogs == 0 && held.empty()) return false;
  held.push_back(std::move(run));
  return true;
}

void set_poster(std::function<bool(std::function<void()>)> post) { poster = std::move(post); }

}  // namespace tw::shell::modal
