// GObject references handed through worker threads are finalised on the main thread.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "src/shell/gtk/main_thread_ref.hpp"

namespace {

using tw::shell::AppCore;
using tw::shell::gtk::MainThreadRef;

// A shell whose "main thread" is the test's thread and whose loop is a queue the test runs by hand.
class QueueCore final : public AppCore {
 public:
  QueueCore() : AppCore("com.example.ref", "twapp://localhost", nlohmann::json::object()) {}
  bool post(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(fn));
    return true;
  }
  bool on_main_thread() const override { return std::this_thread::get_id() == main_; }
  std::size_t run_posted() {
    std::deque<std::function<void()>> ready;
    {
      std::lock_guard lock(mutex_);
      ready.swap(queue_);
    }
    for (auto& fn : ready) fn();
    return ready.size();
  }

 private:
  std::thread::id main_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
};

struct Finalised {
  bool done = false;
  std::thread::id on;
};

GObject* watched_object(Finalised& seen) {
  GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  g_object_weak_ref(
      object,
      [](gpointer data, GObject*) {
        auto* s = static_cast<Finalised*>(data);
        s->done = true;
        s->on = std::this_thread::get_id();
      },
      &seen);
  return object;
}

TEST(MainThreadRef, TheLastReferenceDroppedOnAWorkerIsReleasedOnTheMainThread) {
  auto core = std::make_shared<QueueCore>();
  Finalised seen;
  {
    MainThreadRef<GObject> ref(watched_object(seen), core);
    // The worker holds the only reference and lets go of it.
    std::thread worker([held = std::move(ref)]() mutable { held = {}; });
    worker.join();
  }
  EXPECT_FALSE(seen.done);
  EXPECT_EQ(core->run_posted(), 1u);
  EXPECT_TRUE(seen.done);
  EXPECT_EQ(seen.on, std::this_thread::get_id());
}

TEST(MainThreadRef, DroppedOnTheMainThreadItIsReleasedAtOnce) {
  auto core = std::make_shared<QueueCore>();
  Finalised seen;
  { MainThreadRef<GObject> ref(watched_object(seen), core); }
  EXPECT_TRUE(seen.done);
  EXPECT_EQ(core->run_posted(), 0u);
}

}  // namespace
