// The application's command handler: the fifteen commands the pages may call, matched by name, their
// arguments read with the exact reasons the pages see, and their bodies run.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "src/main/answer.hpp"
#include "src/main/project_commands.hpp"
#include "src/shell/command.hpp"

namespace tw::app {

enum class CommandId {
  write_file,
  save_project,
  load_project,
  select_image,
  list_projects,
  delete_project,
  get_last_project,
  save_last_project,
  get_refresh_token,
  open_oauth_window,
  get_workspace_path,
  store_refresh_token,
  delete_refresh_token,
  open_presentation_window,
  close_presentation_window,
};

// The command of that exact name (case-sensitive, whole name), if any.
std::optional<CommandId> match_command(std::string_view name);

// The three task commands: the sign-in and the presentation window's open and close (the refresh-token
// commands leave the main thread too, in order of their own: see handle_command).
bool is_task_command(CommandId id);

// What the bodies need of the running program, so they can run without it in tests.
struct CommandEnv {
  std::function<std::optional<std::filesystem::path>()> app_data_dir;  // nullopt: cannot be resolved
  PickFile pick_file;                                                  // the blocking open dialog
  std::function<Answer()> open_presentation_window;                    // empty: not available
  std::function<Answer()> close_presentation_window;
  std::function<Answer()> open_oauth_window;                           // empty: not available
};

// Reads the command's arguments and runs its body. args is the page's argument value; bytes_payload says
// the request carried raw bytes instead of JSON.
Answer run_command(CommandId id, const nlohmann::json& args, bool bytes_payload, const CommandEnv& env);

// The roaming application-data folder of the running program joined with its identifier.
std::optional<std::filesystem::path> app_data_dir(const shell::AppHandle& app);

// The command handler with the bodies' environment given (tests give their own): false when the name is not
// one of the fifteen (nothing answered then).
bool handle_command(shell::CommandRequest& request, CommandEnv env);

// The shell's command handler: handle_command with the running program's environment.
bool app_command_handler(shell::CommandRequest& request);

}  // namespace tw::app
