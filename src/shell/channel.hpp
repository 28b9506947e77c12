// The command channel's host side, apart from the web view: reading a page's message, the access test and
// routing to the event service, the plug-ins or the application's command handler.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/shell/command.hpp"
#include "src/shell/plugin.hpp"
#include "src/shell/result.hpp"

namespace tw::shell {

// One message as the injected internals send it.
struct Envelope {
  std::string cmd;
  nlohmann::json args = nlohmann::json::object();
  std::string window;  // the label the page was given
  std::string key;     // the per-window key only the injected internals know
};

Result<Envelope> parse_envelope(std::string_view text);

// True when the page URI belongs to the origin (e.g. "twapp://localhost").
bool is_local_origin(std::string_view page_uri, std::string_view origin);

std::string not_found_text(const std::string& name);    // "Command {name} not found"
std::string not_allowed_text(const std::string& name);  // "Command {name} not allowed by ACL"

// The access test: command, calling window's label, URL of the calling page. True when admitted.
using AccessTest = std::function<bool(const std::string&, const std::string&, const std::string&)>;

class Channel {
 public:
  Channel(std::vector<std::unique_ptr<Plugin>> plugins, CommandHandler handler, AccessTest allowed,
          std::string origin);

  // Routes one request and makes sure it is answered (or handed to a task that answers it).
  // trusted: the message came from the injected internals of the window's own top frame.
  // page_url: the URL of the window's page (its origin decides what passes).
  void dispatch(CommandRequest& request, bool trusted, const std::string& page_url);

  void start_plugins(const AppHandle& app);

 private:
  void dispatch_plugin(CommandRequest& request);
  void dispatch_event(const std::string& command, CommandRequest& request);

  std::vector<std::unique_ptr<Plugin>> plugins_;
  CommandHandler handler_;
  AccessTest allowed_;
  std::string origin_;
};

}  // namespace tw::shell
