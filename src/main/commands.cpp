#include "src/main/commands.hpp"

#include <memory>
#include <utility>

#include "src/main/storage.hpp"

namespace tw::app {

using nlohmann::json;

std::optional<std::filesystem::path> app_data_dir(const shell::AppHandle& app) {
  return app_data_dir_for(app.roaming_data_dir(), app.identifier());
}

namespace {

CommandEnv env_of(const shell::AppHandle& app) {
  CommandEnv env;
  env.app_data_dir = [app]() { return app_data_dir(app); };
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

bool app_command_handler(shell::CommandRequest& request) {
  std::optional<CommandId> id = match_command(request.name);
  if (!id) return false;
  if (is_task_command(*id)) {
    // The task owns the request from now on and answers when its body ends.
    auto owned = std::make_shared<shell::CommandRequest>(std::move(request));
    shell::AppHandle app = owned->app;
    app.spawn([owned, id = *id]() {
      answer(owned->responder, run_command(id, owned->args, owned->bytes_payload, env_of(owned->app)));
    });
    return true;
  }
  answer(request.responder, run_command(*id, request.args, request.bytes_payload, env_of(request.app)));
  return true;
}

}  // namespace tw::app
