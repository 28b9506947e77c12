// A GObject reference that may travel through worker threads but is released on the main thread only:
// WebKit's objects belong to the main thread, and their last unref must happen there.
#pragma once

#include <glib-object.h>

#include <memory>

#include "src/shell/app_core.hpp"

namespace tw::shell::gtk {

template <class T>
class MainThreadRef {
 public:
  MainThreadRef() = default;
  // Takes over a reference the caller owns. The core posts the release when the last copy goes elsewhere.
  MainThreadRef(T* object, std::shared_ptr<AppCore> core)
      : object_(object, [core = std::move(core)](T* p) {
          if (!p) return;
          if (core->on_main_thread()) {
            g_object_unref(p);
          } else if (!core->post([p] { g_object_unref(p); })) {
            // No loop to release it on any more: the process is ending; keep the object rather than
            // finalise a WebKit object off its thread.
          }
        }) {}

  T* get() const { return object_.get(); }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  std::shared_ptr<T> object_;
};

}  // namespace tw::shell::gtk
