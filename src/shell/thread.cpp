/*
 * Runs a function on a pthread, which lets the stack size be chosen, and blocks until it ends.
 * Name, body and result share one record owned by the caller; the thread writes the result and the
 * caller reads it after the join, so no lock is needed.
 */
#include "src/shell/thread.hpp"

#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>

namespace tw::shell {

namespace {

struct ThreadStart {
  std::string name;
  std::function<void()> body;
  ThreadResult result;
};

void* thread_main(void* arg) {
  auto* start = static_cast<ThreadStart*>(arg);
  pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
  // An exception leaving the start routine would end the whole process, so it is turned into a
  // result.
  try {
    start->body();
  } catch (const std::exception& e) {
    start->result = {ThreadOutcome::failed, e.what()};
  } catch (...) {
    start->result = {ThreadOutcome::failed, "unknown error"};
  }
  return nullptr;
}

// The pthread calls return their error code rather than setting errno, so the code is passed in.
std::string os_error_text(int code) { return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"; }

}  // namespace

ThreadResult run_on_sized_thread(const std::string& name, std::size_t stack_size, std::function<void()> body) {
  auto start = std::make_unique<ThreadStart>(ThreadStart{name, std::move(body), {}});
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, stack_size);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, thread_main, start.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) return {ThreadOutcome::could_not_start, os_error_text(rc)};
  pthread_join(thread, nullptr);
  return start->result;
}

}  // namespace tw::shell
