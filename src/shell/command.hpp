// One request of a page on the command channel, and the one-shot answer to it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "src/shell/app.hpp"

namespace tw::shell {

// Answers a request exactly once, from any thread. The answer is serialised at once (compact JSON) and
// handed to the main thread, which delivers it to the page: resolve() fulfils the page's promise with the
// value, reject() rejects it with the value (the shell's own errors are JSON strings).
// A responder dropped without an answer rejects with "request dropped without an answer", so a page
// promise never hangs on a lost request.
class Responder {
 public:
  // ok, JSON text of the answer
  using Deliver = std::function<void(bool, std::string)>;

  Responder() = default;
  explicit Responder(Deliver deliver);
  Responder(Responder&& other) noexcept;
  Responder& operator=(Responder&& other) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  void resolve(const nlohmann::json& value);                   // keys sorted (values passed on unchanged)
  void resolve_ordered(const nlohmann::ordered_json& value);   // keys in field order (our own records)
  void reject(const nlohmann::json& error);                    // usually a JSON string
  // Already-serialised JSON text (must be one valid JSON value).
  void resolve_raw(std::string json_text);

  // True once answered (or when the responder is empty/moved from).
  bool answered() const { return !deliver_; }

 private:
  void send(bool ok, std::string text);
  Deliver deliver_;
};

struct CommandRequest {
  std::string name;              // as sent by the page, e.g. "save_project" or "plugin:dialog|open"
  nlohmann::json args = nlohmann::json::object();  // the page's argument object ({} when none)
  bool bytes_payload = false;    // the request carried raw bytes instead of JSON (our bridge never does)
  std::string window;            // label of the calling window ("main", "presentation")
  AppHandle app;                 // the shell's application handle
  Responder responder;           // answer exactly once
};

// The application's single command handler. Called on the main thread for every request whose name has no
// "plugin:" prefix. Returns whether it recognised the name; when it returns false it must not have answered,
// and the shell answers "Command {name} not found". A handler may move the whole request into a task
// (app.spawn) and answer from there.
using CommandHandler = std::function<bool(CommandRequest&)>;

}  // namespace tw::shell
