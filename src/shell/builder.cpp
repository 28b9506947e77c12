/*
 * Collects plug-ins, a command handler and a setup step, then moves them out into a Channel and
 * the GTK back end, so a builder builds once.
 */
#include "src/shell/builder.hpp"

#include "src/shell/gtk/gtk_shell.hpp"

namespace tw::shell {

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupStep step) {
  setup_ = std::move(step);
  return *this;
}

Result<std::unique_ptr<Application>> Builder::build(RunConfig config) {
  // Must come before config is moved on, since it reads the access test and scheme.
  auto channel = std::make_unique<Channel>(std::move(plugins_), std::move(handler_), config.allowed,
                                           config.scheme + "://localhost");
  return gtk::build_gtk_application(std::move(config), std::move(channel), std::move(setup_));
}

}  // namespace tw::shell
