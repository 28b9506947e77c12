// RAII holders for GLib/GObject references.
#pragma once

#include <glib-object.h>

#include <utility>

namespace tw::shell::gtk {

// Owns one reference to a GObject (released with g_object_unref).
template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  explicit GObjectPtr(T* p) : p_(p) {}  // takes over a reference the caller owns
  GObjectPtr(const GObjectPtr&) = delete;
  GObjectPtr& operator=(const GObjectPtr&) = delete;
  GObjectPtr(GObjectPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr&& o) noexcept {
    if (this != &o) {
      reset();
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  ~GObjectPtr() { reset(); }
  void reset() {
    if (p_) g_object_unref(p_);
    p_ = nullptr;
  }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// Owns a g_malloc'ed text.
class GText {
 public:
  explicit GText(char* s) : s_(s) {}
  GText(const GText&) = delete;
  GText& operator=(const GText&) = delete;
  ~GText() { g_free(s_); }
  const char* get() const { return s_; }
  explicit operator bool() const { return s_ != nullptr; }

 private:
  char* s_;
};

}  // namespace tw::shell::gtk
