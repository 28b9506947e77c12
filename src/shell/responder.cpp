/*
 * Delivers one answer per request, at most once. The resolve and reject forms make JSON text and
 * hand it to send, which empties the callback, so an empty callback marks a responder already
 * answered or moved from. Destroying or overwriting an unanswered one sends a failure instead of
 * silence.
 */
#include "src/shell/command.hpp"

namespace tw::shell {

Responder::Responder(Deliver deliver) : deliver_(std::move(deliver)) {}

// A moved-from std::function is left unspecified, so it is cleared by hand; otherwise the source's
// destructor could answer too.
Responder::Responder(Responder&& other) noexcept : deliver_(std::move(other.deliver_)) { other.deliver_ = nullptr; }

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    if (deliver_) send(false, nlohmann::json("request dropped without an answer").dump());
    deliver_ = std::move(other.deliver_);
    other.deliver_ = nullptr;
  }
  return *this;
}

Responder::~Responder() {
  if (deliver_) send(false, nlohmann::json("request dropped without an answer").dump());
}

void Responder::send(bool ok, std::string text) {
  if (!deliver_) return;  // one-shot: later answers are ignored
  // Emptied before the call, so a callback that comes back to this responder finds nothing to
  // send.
  Deliver deliver = std::move(deliver_);
  deliver_ = nullptr;
  deliver(ok, std::move(text));
}

// Invalid UTF-8 in a text becomes U+FFFD rather than throwing while serialising.
static constexpr auto kReplace = nlohmann::json::error_handler_t::replace;

void Responder::resolve(const nlohmann::json& value) { send(true, value.dump(-1, ' ', false, kReplace)); }

void Responder::resolve_ordered(const nlohmann::ordered_json& value) {
  send(true, value.dump(-1, ' ', false, kReplace));
}

void Responder::resolve_raw(std::string json_text) { send(true, std::move(json_text)); }

void Responder::reject(const nlohmann::json& error) { send(false, error.dump(-1, ' ', false, kReplace)); }

}  // namespace tw::shell
