// Native dialogs run a nested main loop, in which the web views go on delivering the pages' requests.
// Requests that arrive while a dialog is open (or while earlier held ones still wait) are held and run in
// the order they arrived, from the main loop, once the dialog has closed; so a request never answers
// before one sent ahead of it. Main thread only.
#pragma once

#include <functional>

namespace tw::shell::modal {

// A native dialog is open while one of these lives.
class Scope {
 public:
  Scope();
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
};

// True when run was held for later; false when nothing holds it back and the caller runs it now.
bool hold(std::function<void()> run);

// How held requests get back to the main loop (the shell's post); without one they stay held.
void set_poster(std::function<bool(std::function<void()>)> post);

}  // namespace tw::shell::modal
