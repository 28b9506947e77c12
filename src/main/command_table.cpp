// Matching command names and reading each command's arguments before its body runs. Needs nothing of the
// running shell, so tests call it directly.
#include "src/main/commands.hpp"

#include <string>
#include <utility>

#include "src/main/args.hpp"
#include "src/main/auth_token.hpp"

namespace tw::app {
namespace {

using nlohmann::json;

// The view does not own its text; the entries below point at string literals, which live as long
// as the program.
struct NamedCommand {
  std::string_view name;
  CommandId id;
};

// Compares name with the commands of its length only; names are 10 to 25 characters long.
std::optional<CommandId> match_among(std::string_view name, std::initializer_list<NamedCommand> candidates) {
  for (const NamedCommand& candidate : candidates) {
    if (name == candidate.name) return candidate.id;
  }
  return std::nullopt;
}

// The reverse of match_command, used for error texts, so both spellings of a name must agree.
// Without a default case, a compiler that checks enum switches can point out a forgotten command.
// A value outside the enum gives an empty name.
constexpr std::string_view command_name(CommandId id) {
  switch (id) {
    case CommandId::write_file: return "write_file";
    case CommandId::save_project: return "save_project";
    case CommandId::load_project: return "load_project";
    case CommandId::select_image: return "select_image";
    case CommandId::list_projects: return "list_projects";
    case CommandId::delete_project: return "delete_project";
    case CommandId::get_last_project: return "get_last_project";
    case CommandId::save_last_project: return "save_last_project";
    case CommandId::get_refresh_token: return "get_refresh_token";
    case CommandId::open_oauth_window: return "open_oauth_window";
    case CommandId::get_workspace_path: return "get_workspace_path";
    case CommandId::store_refresh_token: return "store_refresh_token";
    case CommandId::delete_refresh_token: return "delete_refresh_token";
    case CommandId::open_presentation_window: return "open_presentation_window";
    case CommandId::close_presentation_window: return "close_presentation_window";
  }
  return "";
}

// Looks up one key of the argument object: the value, or the argument error the page receives.
class ArgReader {
 public:
  // Keeps a reference to args, not a copy, so the JSON must outlive the reader and the pointers
  // that find returns.
  ArgReader(CommandId id, const json& args, bool bytes_payload)
      : command_(command_name(id)), args_(args), bytes_payload_(bytes_payload) {}

  const json* find(std::string_view key) {
    // Tested before args is looked at, so a raw-bytes request gets this reason and not the
    // missing-key one.
    if (bytes_payload_) {
      return fail(key, "command " + std::string(command_) + " expected a value for key " + std::string(key) +
                           " but the IPC call used a bytes payload");
    }
    // Arguments that are not an object, such as null or an array, count as a missing key. A key
    // present with the value null is found, and judging it is left to whoever reads the value.
    if (args_.is_object()) {
      auto it = args_.find(key);
      if (it != args_.end()) return &*it;
    }
    return fail(key, "command " + std::string(command_) + " missing required key " + std::string(key));
  }

  // Records the text that error() later hands out, replacing any earlier one, and returns a null
  // pointer so that find can return the call directly. For load_project without its path the text
  // is "invalid args `filePath` for command `load_project`: command load_project missing required
  // key filePath".
  const json* fail(std::string_view key, const std::string& reason) {
    error_ = "invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`: " + reason;
    return nullptr;
  }

  Answer error() const { return Answer::error(error_); }

 private:
  std::string_view command_;
  const json& args_;
  bool bytes_payload_;
  std::string error_;
};

Answer not_available(CommandId id) {
  return Answer::error(std::string(command_name(id)) + " is not available in this build");
}

// Reads a text argument; nullopt after recording the argument error.
// Finds `key` and reads it with `read`; a missing key or a failed read is recorded in the reader.
template <typename T>
std::optional<T> read_arg(ArgReader& reader, std::string_view key, ReadOutcome<T> (*read)(const json&)) {
  const json* value = reader.find(key);
  // find has already recorded the reason; calling fail here would overwrite it.
  if (!value) return std::nullopt;
  ReadOutcome<T> outcome = read(*value);
  if (!outcome.record) {
    reader.fail(key, outcome.reason);
    return std::nullopt;
  }
  return std::move(outcome.record);
}

std::optional<std::string> text_arg(ArgReader& reader, std::string_view key) {
  return read_arg(reader, key, read_text);
}

}  // namespace

std::optional<CommandId> match_command(std::string_view name) {
  using C = CommandId;
  // Each case number must equal the length of the names under it, since a name filed under another
  // length would never match: "load_project" has 12 characters, so it belongs to case 12. A new
  // command needs an entry here as well as in the enum, command_name and run_command.
  switch (name.size()) {
    case 10: return match_among(name, {{"write_file", C::write_file}});
    case 12:
      return match_among(name, {{"save_project", C::save_project},
                                {"load_project", C::load_project},
                                {"select_image", C::select_image}});
    case 13: return match_among(name, {{"list_projects", C::list_projects}});
    case 14: return match_among(name, {{"delete_project", C::delete_project}});
    case 16: return match_among(name, {{"get_last_project", C::get_last_project}});
    case 17:
      return match_among(name, {{"save_last_project", C::save_last_project},
                                {"get_refresh_token", C::get_refresh_token},
                                {"open_oauth_window", C::open_oauth_window}});
    case 18: return match_among(name, {{"get_workspace_path", C::get_workspace_path}});
    case 19: return match_among(name, {{"store_refresh_token", C::store_refresh_token}});
    case 20: return match_among(name, {{"delete_refresh_token", C::delete_refresh_token}});
    case 24: return match_among(name, {{"open_presentation_window", C::open_presentation_window}});
    case 25: return match_among(name, {{"close_presentation_window", C::close_presentation_window}});
    default: return std::nullopt;
  }
}

// handle_command moves the request into a task when this is true. These are also the commands
// whose bodies come from env as functions that may be empty.
bool is_task_command(CommandId id) {
  return id == CommandId::open_oauth_window || id == CommandId::open_presentation_window ||
         id == CommandId::close_presentation_window;
}

// Arguments are read before the body is called, so a bad one is answered with the reader's error
// and the body has no effect. Commands that take no arguments never consult the reader, so for
// them a bytes payload or stray keys are ignored.
Answer run_command(CommandId id, const json& args, bool bytes_payload, const CommandEnv& env) {
  ArgReader reader(id, args, bytes_payload);
  // Only the commands that need the folder call this, and after their arguments have been
  // accepted. An empty function gives the same nullopt as a folder that cannot be resolved,
  // because calling an empty std::function would throw.
  auto app_data = [&]() { return env.app_data_dir ? env.app_data_dir() : std::nullopt; };

  switch (id) {
    case CommandId::write_file: {
      // The record sits one level down, under a key that is itself named "args": the page sends
      // {"args": {...}}. The commands further down read their keys from the top level.
      std::optional<WriteFileArgs> record = read_arg(reader, "args", read_write_file_args);
      if (!record) return reader.error();
      return write_file(*record);
    }
    case CommandId::save_project: {
      std::optional<SaveProjectArgs> record = read_arg(reader, "args", read_save_project_args);
      if (!record) return reader.error();
      return save_project(*record);
    }
    case CommandId::load_project: {
      std::optional<std::string> path = text_arg(reader, "filePath");
      if (!path) return reader.error();
      return load_project(*path);
    }
    case CommandId::delete_project: {
      std::optional<std::string> path = text_arg(reader, "filePath");
      if (!path) return reader.error();
      return delete_project(*path);
    }
    case CommandId::list_projects: return list_projects();
    case CommandId::get_workspace_path: return get_workspace_path();
    case CommandId::save_last_project: {
      // Takes the value as raw JSON without a read step, so any type passes here, null included;
      // only an absent key or a bytes payload is refused.
      const json* info = reader.find("info");
      if (!info) return reader.error();
      return save_last_project(app_data(), *info);
    }
    case CommandId::get_last_project: return get_last_project(app_data());
    case CommandId::select_image: return select_image(env.pick_file);
    case CommandId::store_refresh_token: {
      std::optional<std::string> token = text_arg(reader, "token");
      if (!token) return reader.error();
      return store_refresh_token(app_data(), *token);
    }
    case CommandId::get_refresh_token: return get_refresh_token(app_data());
    case CommandId::delete_refresh_token: return delete_refresh_token(app_data());
    // The function is tested before the call for the same reason as in app_data: an environment
    // that leaves it empty gets an error answer instead of an exception.
    case CommandId::open_oauth_window: return env.open_oauth_window ? env.open_oauth_window() : not_available(id);
    case CommandId::open_presentation_window:
      return env.open_presentation_window ? env.open_presentation_window() : not_available(id);
    case CommandId::close_presentation_window:
      return env.close_presentation_window ? env.close_presentation_window() : not_available(id);
  }
  // Reached only by a value outside the enum, since each named case returns. command_name is empty
  // for it, so the message starts at " is not available".
  return not_available(id);
}

}  // namespace tw::app
