// Native open and save dialogs (GTK file choosers). All functions run on the main thread and block until
// the user has chosen or cancelled; requests that arrive meanwhile wait (src/shell/modal.hpp).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/shell/result.hpp"

namespace tw::shell {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

struct DialogOptions {
  std::string title;
  std::vector<FileFilter> filters;
  std::optional<std::string> default_path;  // a file name, or a path whose folder the dialog starts in
  bool multiple = false;
  bool directory = false;
};

// Reads the `options` object the page sends; unknown keys are ignored, ill-typed ones are an error.
Result<DialogOptions> dialog_options_from_json(const nlohmann::json& options);

// The chooser pattern for a file extension, matching it in any letter case ("JPG" as well as "jpg").
std::string extension_pattern(const std::string& extension);

// A save name that has none of the active filter's extensions (in any letter case) gets the filter's first
// one appended, as desktop save dialogs do; no filter, one without extensions or one holding "*" keep it,
// and so does a name ending in an extension of another filter the dialog offers ("map.svg" typed while
// "PNG Image" is chosen stays an SVG).
std::filesystem::path with_filter_extension(const std::filesystem::path& chosen, const FileFilter* filter,
                                            const std::vector<FileFilter>& offered = {});

// For automated tests of the desktop program only (start-up enables it with --automation): every dialog
// stays open a moment (its nested loop running) and then takes the next unread line of this file as the
// chosen path, with the first filter active, instead of showing a chooser; an empty line, or no line left,
// is a cancel. Asked whether to replace a file, the line "replace" confirms. The file is re-read on every
// call, so a test may append lines meanwhile.
void use_scripted_dialog_answers(std::filesystem::path answers_file);

// Empty when cancelled.
std::vector<std::filesystem::path> pick_files(const DialogOptions& options);
std::optional<std::filesystem::path> pick_file(const DialogOptions& options);
std::optional<std::filesystem::path> pick_save_path(const DialogOptions& options);

}  // namespace tw::shell
