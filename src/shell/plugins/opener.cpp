/*
 * Hands a page's URL to the desktop once the scope callback has accepted it. The factory moves
 * that callback into the plug-in, whose handle() checks the argument, then the scope, then
 * launches, and answers the responder once on each of these paths. A false return means the
 * command belongs to another plug-in and leaves the responder untouched.
 */
#include <gio/gio.h>

#include "src/shell/plugins/plugins.hpp"

namespace tw::shell::plugins {

namespace {

// Opens a URL with the desktop's default handler, within the opener's URL scope.
class OpenerPlugin final : public Plugin {
 public:
  explicit OpenerPlugin(std::function<bool(std::string_view)> url_allowed) : url_allowed_(std::move(url_allowed)) {}
  std::string_view name() const override { return "opener"; }
  bool handle(std::string_view command, CommandRequest& request) override {
    if (command != "open_url") return false;
    const auto& args = request.args;
    auto it = args.is_object() ? args.find("url") : args.end();
    if (it == args.end() || !it->is_string()) {
      request.responder.reject("invalid args `url` for command `open_url`: expected a string");
      return true;
    }
    std::string url = it->get<std::string>();
    // A missing callback refuses every URL; calling an empty std::function would throw.
    if (!url_allowed_ || !url_allowed_(url)) {
      request.responder.reject("Not allowed to open url " + url);
      return true;
    }
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
      // The text is copied out before g_clear_error frees the error that owns it.
      std::string message = error ? error->message : "failed to open the URL";
      g_clear_error(&error);
      request.responder.reject(message);
      return true;
    }
    request.responder.resolve(nullptr);
    return true;
  }

 private:
  std::function<bool(std::string_view)> url_allowed_;
};

}  // namespace

std::unique_ptr<Plugin> opener(std::function<bool(std::string_view)> url_allowed) {
  return std::make_unique<OpenerPlugin>(std::move(url_allowed));
}

}  // namespace tw::shell::plugins
