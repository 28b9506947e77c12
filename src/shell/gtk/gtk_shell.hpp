// The GTK3 + WebKitGTK back end of the shell.
#pragma once

#include <memory>

#include "src/shell/builder.hpp"
#include "src/shell/channel.hpp"

namespace tw::shell::gtk {

// Starts GTK (fails without a display) and makes the application.
Result<std::unique_ptr<Application>> build_gtk_application(RunConfig config, std::unique_ptr<Channel> channel,
                                                           SetupStep setup);

}  // namespace tw::shell::gtk
