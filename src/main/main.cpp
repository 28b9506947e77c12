// Entry point: wires the shell together and hands control to it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "config/context.hpp"
#include "src/main/commands.hpp"
#include "src/main/storage.hpp"
#include "src/shell/builder.hpp"
#include "src/shell/plugins/dialog.hpp"
#include "src/shell/plugins/plugins.hpp"
#include "src/shell/startup_trace.hpp"
#include "src/shell/thread.hpp"

namespace {

using namespace tw;

constexpr std::size_t kConfigStackSize = 8 * 1024 * 1024;

// The setup step: make sure the workspace folder exists; whatever happens is not reported.
shell::Status setup_app(const shell::AppHandle&) {
  app::ensure_workspace();
  return std::nullopt;
}

shell::WindowSpec window_spec(const config::WindowConfig& w) {
  shell::WindowSpec s;
  s.label = w.label;
  s.url = w.url;
  s.title = w.title;
  s.width = w.width;
  s.height = w.height;
  s.min_width = w.min_width;
  s.min_height = w.min_height;
  s.x = w.x;
  s.y = w.y;
  s.resizable = w.resizable;
  s.decorations = w.decorations;
  s.always_on_top = w.always_on_top;
  s.fullscreen = w.fullscreen;
  s.focus = w.focus;
  s.visible = w.visible;
  return s;
}

shell::RunConfig run_config(std::shared_ptr<const config::Context> context, bool automation) {
  shell::RunConfig rc;
  rc.identifier = context->config.identifier;
  rc.scheme = std::string(config::kAppScheme);
  for (const auto& w : context->config.windows)
    if (w.create) rc.windows.push_back(window_spec(w));
  for (const auto& [name, settings] : context->config.plugins) rc.plugin_settings[name] = settings;
  rc.serve_asset = [context](const std::string& url) {
    config::AssetResponse r = config::serve_asset(*context, url);
    return shell::AssetResponse{r.status, std::move(r.headers), std::move(r.body)};
  };
  rc.allowed = [context](const std::string& command, const std::string& window, const std::string& page_url) {
    return config::check_access(*context, command, config::CallSite{window, window, page_url}).allowed;
  };
  const config::WindowIcon& icon = context->default_window_icon;
  rc.icon_rgba.assign(icon.rgba.begin(), icon.rgba.end());
  rc.icon_width = icon.width;
  rc.icon_height = icon.height;
  rc.automation = automation;
  return rc;
}

// The updater compares offered versions with the package's and restarts the program with its arguments.
shell::plugins::UpdaterOptions updater_options(std::shared_ptr<std::shared_ptr<const config::Context>> context, int argc,
                                               char** argv) {
  shell::plugins::UpdaterOptions options;
  options.is_newer = [context](std::string_view offered) -> std::optional<bool> {
    std::optional<config::SemVer> version = config::parse_semver(offered);
    if (!version || !*context) return std::nullopt;
    return config::compare_semver(*version, (*context)->package.version) > 0;
  };
  for (int i = 1; i < argc; ++i) options.relaunch_args.emplace_back(argv[i]);
  return options;
}

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "fatal error in thread 'main': %s\n", message.c_str());
  std::fflush(stderr);
  std::exit(101);
}

}  // namespace

// `--automation` lets WebDriver drive the windows (the desktop tests); nothing else is read.
int main(int argc, char** argv) {
  shell::trace_startup("main entered");
  bool automation = false;
  for (int i = 1; i < argc; ++i) automation = automation || std::strcmp(argv[i], "--automation") == 0;
  // Automated tests answer the native dialogs from a file (a chooser cannot be driven through WebDriver).
  if (const char* answers = std::getenv("TW_TEST_DIALOG_ANSWERS"); automation && answers && *answers)
    shell::use_scripted_dialog_answers(answers);

  // Filled once the configuration is built; the opener reads its URL scope from there.
  auto context = std::make_shared<std::shared_ptr<const config::Context>>();

  shell::Builder builder;
  builder.plugin(shell::plugins::dialog())
      .plugin(shell::plugins::fs())
      .plugin(shell::plugins::opener([context](std::string_view url) {
        return *context && config::opener_url_allowed((*context)->access, url);
      }))
      .plugin(shell::plugins::store())
      .plugin(shell::plugins::updater(updater_options(context, argc, argv)))
      .plugin(shell::plugins::deep_link());
  builder.invoke_handler(&app::app_command_handler);
  builder.setup(&setup_app);

  // The configuration is built on a thread of its own with a large stack.
  shell::ThreadResult built = shell::run_on_sized_thread("build-context", kConfigStackSize, [&] {
    *context = std::make_shared<const config::Context>(config::build_context());
  });
  if (built.outcome == shell::ThreadOutcome::could_not_start)
    fatal("unable to create thread with 8MiB stack: " + built.error);
  if (built.outcome == shell::ThreadOutcome::failed || !*context) {
    std::fprintf(stderr, "building the generated configuration failed during creation: %s\n", built.error.c_str());
    std::fflush(stderr);
    std::exit(101);
  }

  shell::trace_startup("configuration built");
  auto app = builder.build(run_config(*context, automation));
  if (!app) fatal("error running app: " + app.error);
  int code = (*app.value)->run();
  // The loop has ended with the last window. Leave without running exit handlers: the web engine's
  // threads are still alive, and nothing of ours needs tearing down (all state lives in files).
  std::fflush(nullptr);
  std::_Exit(code);
}
