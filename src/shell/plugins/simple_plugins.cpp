// The plug-ins whose commands the page does not use (fs, store) and the deep-link plug-in.
#include <gio/gio.h>

#include "src/shell/plugins/plugins.hpp"

namespace tw::shell::plugins {

using nlohmann::json;

namespace {

// File access for pages. Its scope grants no path, so every command that names one is refused.
class FsPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "fs"; }
  bool handle(std::string_view, CommandRequest& request) override {
    std::string path;
    if (request.args.is_object() && request.args.contains("path") && request.args["path"].is_string())
      path = request.args["path"].get<std::string>();
    request.responder.reject("forbidden path: " + path);
    return true;
  }
};

class StorePlugin final : public Plugin {
 public:
  std::string_view name() const override { return "store"; }
  bool handle(std::string_view, CommandRequest& request) override {
    request.responder.reject(request.name + " is not available in this build");
    return true;
  }
};

// Knows the application's URL schemes; nothing in the program listens to incoming links, and the program
// is never started with one, so there is no current link.
class DeepLinkPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "deep-link"; }
  void start(const AppHandle&, const json& settings) override {
    schemes_ = json::array();
    if (settings.is_object() && settings.contains("desktop") && settings["desktop"].is_object())
      schemes_ = settings["desktop"].value("schemes", json::array());
  }
  bool handle(std::string_view command, CommandRequest& request) override {
    if (command == "get_current") {
      request.responder.resolve(nullptr);
      return true;
    }
    if (command == "is_registered") {
      std::string scheme = request.args.is_object() ? request.args.value("protocol", std::string()) : std::string();
      bool known = false;
      for (const auto& s : schemes_) known = known || (s.is_string() && s.get<std::string>() == scheme);
      request.responder.resolve(known);
      return true;
    }
    return false;
  }

 private:
  json schemes_ = json::array();
};

}  // namespace

std::unique_ptr<Plugin> fs() { return std::make_unique<FsPlugin>(); }
std::unique_ptr<Plugin> store() { return std::make_unique<StorePlugin>(); }
std::unique_ptr<Plugin> deep_link() { return std::make_unique<DeepLinkPlugin>(); }

}  // namespace tw::shell::plugins
