// The six plug-ins the application registers, in this order: dialog, fs, opener, store, updater, deep-link.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "src/shell/plugin.hpp"
#include "src/shell/plugins/updater.hpp"

namespace tw::shell::plugins {

std::unique_ptr<Plugin> dialog();
std::unique_ptr<Plugin> fs();
// url_allowed: the opener's URL scope (from the access table's scope entries).
std::unique_ptr<Plugin> opener(std::function<bool(std::string_view url)> url_allowed);
std::unique_ptr<Plugin> store();
std::unique_ptr<Plugin> updater(UpdaterOptions options);
std::unique_ptr<Plugin> deep_link();

}  // namespace tw::shell::plugins
