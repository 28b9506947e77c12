/*
 * Turns a page's message into a routed command. parse_envelope reads the text, the caller builds a
 * CommandRequest from it, and dispatch applies the access tests and picks a route by name: the
 * "plugin:" prefix leads to the event service, the resources close call or a registered plug-in,
 * and other names go to the application's handler. Refusals and unknown names are answered by
 * rejecting through the request's responder. start_plugins hands the plug-ins the application
 * handle and their settings.
 */
#include "src/shell/channel.hpp"

#include <exception>

#include "src/shell/app_core.hpp"

namespace tw::shell {

using nlohmann::json;

// Parses without exceptions: malformed text gives a discarded value and the same error as a
// missing or non-string cmd, window or key.
Result<Envelope> parse_envelope(std::string_view text) {
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return Result<Envelope>::fail("invalid command request");
  // The pointer leads into j, so it is good only while j lives unchanged.
  auto text_field = [&](const char* key) -> const std::string* {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
  };
  const std::string* cmd = text_field("cmd");
  const std::string* window = text_field("window");
  const std::string* key = text_field("key");
  if (!cmd || !window || !key) return Result<Envelope>::fail("invalid command request");
  Envelope e;
  e.cmd = *cmd;
  e.window = *window;
  e.key = *key;
  // Any JSON type is taken over here, so readers of args must check for an object themselves;
  // without the field it stays {}.
  if (auto it = j.find("args"); it != j.end()) e.args = *it;
  return Result<Envelope>::ok(std::move(e));
}

bool is_local_origin(std::string_view page_uri, std::string_view origin) {
  // An empty origin matches nothing; as a prefix it would fit any URI.
  if (origin.empty() || page_uri.substr(0, origin.size()) != origin) return false;
  std::string_view rest = page_uri.substr(origin.size());
  // The origin must end where the authority ends: "twapp://localhost.evil" is another origin.
  return rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#';
}

std::string not_found_text(const std::string& name) { return "Command " + name + " not found"; }
std::string not_allowed_text(const std::string& name) { return "Command " + name + " not allowed by ACL"; }

Channel::Channel(std::vector<std::unique_ptr<Plugin>> plugins, CommandHandler handler, AccessTest allowed,
                 std::string origin)
    : plugins_(std::move(plugins)),
      handler_(std::move(handler)),
      allowed_(std::move(allowed)),
      origin_(std::move(origin)) {}

void Channel::start_plugins(const AppHandle& app) {
  for (auto& p : plugins_) p->start(app, app.plugin_settings(p->name()));
}

void Channel::dispatch(CommandRequest& request, bool trusted, const std::string& page_url) {
  const std::string& name = request.name;
  try {
    if (!trusted) {
      // Not sent by the window's own injected internals (a sub-frame, or a forged label): nothing passes.
      request.responder.reject(not_allowed_text(name));
      return;
    }
    if (name.rfind("plugin:", 0) == 0) {
      // Without an access test, no plug-in command passes.
      if (!allowed_ || !allowed_(name, request.window, page_url)) {
        request.responder.reject(not_allowed_text(name));
        return;
      }
      dispatch_plugin(request);
      return;
    }
    // The application's own commands need no permission entry, but only its own pages may send them.
    if (!is_local_origin(page_url, origin_)) {
      request.responder.reject(not_allowed_text(name));
      return;
    }
    if (!handler_ || !handler_(request)) {
      // A handler that moved the request into a task leaves an empty responder here, which counts
      // as answered, so no second answer is attempted.
      if (!request.responder.answered()) request.responder.reject(not_found_text(name));
    }
  } catch (const std::exception& e) {
    if (!request.responder.answered()) request.responder.reject(std::string(e.what()));
  }
}

// For "plugin:dialog|open", dropping the 7 characters of the prefix leaves "dialog|open"; the bar
// at index 6 splits it into "dialog" and "open".
void Channel::dispatch_plugin(CommandRequest& request) {
  // "plugin:{plugin}|{command}"
  std::string_view key = std::string_view(request.name).substr(7);
  auto bar = key.find('|');
  if (bar == std::string_view::npos) {
    request.responder.reject(not_found_text(request.name));
    return;
  }
  // Copies, because key points into request.name and a plug-in may move the request away.
  std::string plugin(key.substr(0, bar));
  std::string command(key.substr(bar + 1));
  if (plugin == "event") {
    dispatch_event(command, request);
    return;
  }
  if (plugin == "resources" && command == "close") {
    request.responder.resolve(nullptr);  // the page releases a resource the shell never keeps
    return;
  }
  for (auto& p : plugins_) {
    if (p->name() == plugin) {
      if (!p->handle(command, request) && !request.responder.answered())
        request.responder.reject(not_found_text(request.name));
      return;
    }
  }
  request.responder.reject(not_found_text(request.name));
}

void Channel::dispatch_event(const std::string& command, CommandRequest& request) {
  const json& args = request.args;
  auto event_name = [&]() -> std::optional<std::string> {
    if (!args.is_object()) return std::nullopt;
    auto it = args.find("event");
    if (it == args.end() || !it->is_string() || !valid_event_name(it->get<std::string>())) return std::nullopt;
    return it->get<std::string>();
  };
  // Accepts whole numbers from 0 to the largest signed 64-bit value; a larger unsigned one turns
  // negative in the conversion and is refused.
  auto id_value = [](const json& v) { return v.is_number_integer() && v.get<std::int64_t>() >= 0; };
  AppCore& core = *request.app.core();
  if (command == "listen") {
    auto event = event_name();
    auto handler = args.is_object() ? args.find("handler") : args.end();
    if (!event || handler == args.end() || !id_value(*handler)) {
      request.responder.reject("invalid args for command plugin:event|listen: expected event and handler");
      return;
    }
    request.responder.resolve(core.events().listen(request.window, *event, handler->get<std::uint64_t>()));
  } else if (command == "unlisten") {
    auto id = args.is_object() ? args.find("eventId") : args.end();
    if (id == args.end() || !id_value(*id)) {
      request.responder.reject("invalid args for command plugin:event|unlisten: expected eventId");
      return;
    }
    core.events().unlisten(request.window, id->get<std::uint64_t>());
    request.responder.resolve(nullptr);
  } else if (command == "emit" || command == "emit_to") {
    auto event = event_name();
    if (!event) {
      request.responder.reject("invalid args for command plugin:event|" + command + ": expected event");
      return;
    }
    // value() needs an object, which the event name found above has already proved; a missing
    // payload becomes null.
    json payload = args.value("payload", json());
    core.emit(*event, payload);
    request.responder.resolve(nullptr);
  } else {
    request.responder.reject(not_found_text(request.name));
  }
}

}  // namespace tw::shell
