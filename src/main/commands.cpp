#include "src/main/commands.hpp"

#include <memory>

#include <gio/gio.h>
#include <utility>

#include "config/app_config.hpp"
#include "src/main/oauth.hpp"
#include "src/main/presentation.hpp"
#include "src/main/storage.hpp"
#include "src/shell/plugins/dialog.hpp"

namespace tw::app {

using nlohmann::json;

std::optional<std::filesystem::path> app_data_dir(const shell::AppHandle& app) {
  return app_data_dir_for(app.roaming_data_dir(), app.identifier());
}

namespace {

// The look-up, the monitor queries and the creation are one step on the main thread, so an open that
// arrives meanwhile finds the window this one made and answers null too.
Answer open_presentation_window(const shell::AppHandle& app) {
  auto answer = std::make_shared<Answer>(Answer::value(nullptr));
  shell::Status ran = app.run_on_main_thread_and_wait([app, answer] {
    if (app.has_window(kPresentationLabel)) return;
    shell::Result<std::vector<shell::Monitor>> monitors = app.available_monitors();
    if (!monitors) {
      *answer = Answer::error(monitors.error);
      return;
    }
    shell::Result<std::optional<shell::Monitor>> primary = app.primary_monitor();
    if (!primary) {
      *answer = Answer::error(primary.error);
      return;
    }
    std::optional<shell::Monitor> target = choose_presentation_monitor(*monitors.value, *primary.value);
    if (shell::Status error = app.create_window(presentation_window_spec(target, *primary.value))) {
      *answer = Answer::error(*error);
    }
  });
  if (ran) return Answer::error(*ran);
  return *answer;
}

// Also one main-thread step, after any open that came before it.
Answer close_presentation_window(const shell::AppHandle& app) {
  auto answer = std::make_shared<Answer>(Answer::value(nullptr));
  shell::Status ran = app.run_on_main_thread_and_wait([app, answer] {
    if (!app.has_window(kPresentationLabel)) return;
    if (shell::Status error = app.close_window(kPresentationLabel)) *answer = Answer::error(*error);
  });
  if (ran) return app.has_window(kPresentationLabel) ? Answer::error(*ran) : Answer::value(nullptr);
  return *answer;
}

// Runs on a worker; the browser is opened from the main thread, like the opener plug-in does.
Answer open_oauth_window(const shell::AppHandle& app) {
  OAuthSettings settings;
  settings.client_id = config::google_client_id();
  settings.service_endpoint = config::service_endpoint();
  settings.platform_id = config::desktop_platform_id();
  settings.open_url = [app](const std::string& url) {
    app.run_on_main_thread([url]() { g_app_info_launch_default_for_uri(url.c_str(), nullptr, nullptr); });
  };
  std::optional<json> session = tw::app::open_oauth_window(settings);
  return Answer::value(session ? *session : json(nullptr));
}

// The dialog plug-in's open dialog for one file; blocks the main thread until it closes.
std::optional<std::filesystem::path> pick_one_file(const std::string& title, const std::vector<FileFilter>& filters) {
  shell::DialogOptions options;
  options.title = title;
  for (const FileFilter& filter : filters) options.filters.push_back({filter.name, filter.extensions});
  return shell::pick_file(options);
}

CommandEnv env_of(const shell::AppHandle& app) {
  CommandEnv env;
  env.app_data_dir = [app]() { return app_data_dir(app); };
  env.pick_file = pick_one_file;
  env.open_presentation_window = [app]() { return open_presentation_window(app); };
  env.close_presentation_window = [app]() { return close_presentation_window(app); };
  env.open_oauth_window = [app]() { return open_oauth_window(app); };
  return env;
}

void answer(shell::Responder& responder, const Answer& result) {
  if (result.ok) {
    responder.resolve_raw(result.text);
  } else {
    responder.reject(json(result.text));
  }
}

}  // namespace

bool handle_command(shell::CommandRequest& request, CommandEnv env) {
  std::optional<CommandId> id = match_command(request.name);
  if (!id) return false;
  // The refresh-token commands ask the Secret Service for the sealing key, which may wait on D-Bus time-outs
  // (25 s a call) or on an unlock: off the main thread, in the order the page sent them.
  bool token = *id == CommandId::get_refresh_token || *id == CommandId::store_refresh_token ||
               *id == CommandId::delete_refresh_token;
  if (is_task_command(*id) || token) {
    // The task owns the request from now on and answers when its body ends.
    auto owned = std::make_shared<shell::CommandRequest>(std::move(request));
    shell::AppHandle app = owned->app;
    auto body = [owned, id = *id, env = std::move(env)]() {
      answer(owned->responder, run_command(id, owned->args, owned->bytes_payload, env));
    };
    // The sign-in waits up to its limit for the browser: a thread of its own, so the pool stays free for the
    // assets. The presentation window's open and close are main-thread steps: queued now, they take effect in
    // the order the page sent them, which two workers racing to the main thread would not keep.
    if (token) {
      app.spawn_in_order(body);
    } else if (*id == CommandId::open_oauth_window) {
      app.spawn_blocking(body);
    } else if (!app.run_on_main_thread(body)) {
      app.spawn(body);
    }
    return true;
  }
  answer(request.responder, run_command(*id, request.args, request.bytes_payload, env));
  return true;
}

bool app_command_handler(shell::CommandRequest& request) { return handle_command(request, env_of(request.app)); }

}  // namespace tw::app
