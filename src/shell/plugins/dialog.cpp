/*
 * Shows file choosers for the page commands "open" and "save" and for direct callers in C++. A
 * command's JSON is first parsed into DialogOptions, then pick_files or pick_save_path opens a
 * modal::Scope and calls run_chooser, which blocks in a nested main loop until the user answers.
 * Saving goes on to append the active filter's extension and may ask about replacing a file. Once
 * an answers file is set, the choosers and the replace question take their answers from its lines,
 * through one shared counter, instead of opening GTK dialogs.
 */
#include "src/shell/plugins/dialog.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string_view>

#include "src/shell/gtk/gobject_ptr.hpp"
#include "src/shell/modal.hpp"
#include "src/shell/plugins/plugins.hpp"

namespace tw::shell {

using nlohmann::json;
using gtk::GObjectPtr;

// A missing or null option keeps its default, an unknown key is ignored, and the first value of
// the wrong type ends parsing with a message that the page receives as its rejection.
Result<DialogOptions> dialog_options_from_json(const json& options) {
  using R = Result<DialogOptions>;
  DialogOptions out;
  if (options.is_null()) return R::ok(out);
  if (!options.is_object()) return R::fail("invalid dialog options: expected an object");
  auto text = [&](const char* key, std::string& into) -> bool {
    auto it = options.find(key);
    if (it == options.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    into = it->get<std::string>();
    return true;
  };
  auto flag = [&](const char* key, bool& into) -> bool {
    auto it = options.find(key);
    if (it == options.end() || it->is_null()) return true;
    if (!it->is_boolean()) return false;
    into = it->get<bool>();
    return true;
  };
  std::string default_path;
  if (!text("title", out.title)) return R::fail("invalid dialog options: `title` must be a string");
  if (!text("defaultPath", default_path)) return R::fail("invalid dialog options: `defaultPath` must be a string");
  // An empty path is left unset, so run_chooser sets no folder or name for it.
  if (!default_path.empty()) out.default_path = default_path;
  if (!flag("multiple", out.multiple)) return R::fail("invalid dialog options: `multiple` must be a boolean");
  if (!flag("directory", out.directory)) return R::fail("invalid dialog options: `directory` must be a boolean");
  if (auto it = options.find("filters"); it != options.end() && !it->is_null()) {
    if (!it->is_array()) return R::fail("invalid dialog options: `filters` must be a list");
    for (const auto& f : *it) {
      FileFilter filter;
      if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("extensions") ||
          !f["extensions"].is_array())
        return R::fail("invalid dialog options: a filter needs `name` and `extensions`");
      filter.name = f["name"].get<std::string>();
      for (const auto& e : f["extensions"]) {
        if (!e.is_string()) return R::fail("invalid dialog options: an extension must be a string");
        filter.extensions.push_back(e.get<std::string>());
      }
      out.filters.push_back(std::move(filter));
    }
  }
  return R::ok(std::move(out));
}

namespace {

// Main thread only, like the dialogs themselves.
std::optional<std::filesystem::path> scripted_answers;
// Count of answer lines already used, by choosers and replace questions alike.
std::size_t scripted_used = 0;
// How long a scripted dialog stays open, its nested loop running, as a person takes a moment to choose.
constexpr guint kScriptedChoosingMs = 300;

// The next unread line of the answers file; nullopt when none is left.
std::optional<std::string> next_scripted_line() {
  // The file is read from the top at each call: with two lines used, the loop reads three and
  // returns the third. The counter moves on success only, so a line appended after the file ran
  // out is still found.
  std::ifstream in(*scripted_answers);
  std::string line;
  for (std::size_t i = 0; i <= scripted_used; ++i) {
    if (!std::getline(in, line)) return std::nullopt;
  }
  ++scripted_used;
  return line;
}

// Runs a real nested loop, so page requests can arrive while the caller's modal::Scope is alive,
// just as they do under a native dialog.
void keep_open_a_moment() {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_timeout_add(
      kScriptedChoosingMs,
      [](gpointer data) {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        // The timer fires once; a repeat would use the loop after it is unreferenced below.
        return G_SOURCE_REMOVE;
      },
      loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
}

// Gives the dialogs their parent; null, when none of our windows is active, opens them without
// one.
GtkWindow* active_window() {
  GList* list = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* l = list; l; l = l->next)
    if (gtk_window_is_active(GTK_WINDOW(l->data))) found = GTK_WINDOW(l->data);
  // Frees the list alone: the windows in it are not ours to release.
  g_list_free(list);
  return found;
}

// What one chooser run gave back. filter points into the DialogOptions passed to run_chooser, so
// those options must outlive it and their filter list must not change meanwhile.
struct Chosen {
  std::vector<std::filesystem::path> files;  // empty when cancelled
  const FileFilter* filter = nullptr;        // the filter that was active, if any
};

Chosen run_chooser(const DialogOptions& options, GtkFileChooserAction action) {
  if (scripted_answers) {
    keep_open_a_moment();
    std::optional<std::string> line = next_scripted_line();  // nothing left or an empty line: cancelled
    if (!line || line->empty()) return {};
    // A scripted choice counts as made under the first filter offered.
    return {{std::filesystem::path(*line)}, options.filters.empty() ? nullptr : &options.filters.front()};
  }
  bool save = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  GObjectPtr<GtkFileChooserNative> dialog(gtk_file_chooser_native_new(
      options.title.empty() ? nullptr : options.title.c_str(), active_window(), action, save ? "_Save" : "_Open",
      "_Cancel"));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.get()), TRUE);
  // GTK does not allow multiple selection in save mode, so the option is dropped there.
  gtk_file_chooser_set_select_multiple(chooser, options.multiple && !save);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  // Kept in the order of options.filters, so the index of the active GTK filter also finds our
  // own.
  std::vector<GtkFileFilter*> filters;
  for (const auto& f : options.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();  // floating; the chooser takes it
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, extension_pattern(ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
    filters.push_back(filter);
  }
  if (options.default_path) {
    std::filesystem::path p(*options.default_path);
    // For "/maps/a.png" the folder is "/maps" and, when saving, the proposed name "a.png"; a bare
    // "a.png" leaves the folder to GTK.
    if (p.has_parent_path()) gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
    if (save && p.has_filename()) gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
  }
  Chosen chosen;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog.get())) == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    for (GSList* l = files; l; l = l->next) {
      // The path copies the name, so the string can be freed here; the list's nodes are freed
      // after the loop.
      chosen.files.emplace_back(static_cast<char*>(l->data));
      g_free(l->data);
    }
    g_slist_free(files);
    GtkFileFilter* active = gtk_file_chooser_get_filter(chooser);
    for (std::size_t i = 0; i < filters.size(); ++i)
      if (filters[i] == active) chosen.filter = &options.filters[i];
  }
  return chosen;
}

// Asks before a save replaces an existing file whose name the chooser did not show (an extension was
// appended). Scripted answers confirm with the line "replace".
bool confirm_replace(const std::filesystem::path& file) {
  if (scripted_answers) {
    keep_open_a_moment();
    // An exhausted file compares unequal too, so it means no.
    return next_scripted_line() == "replace";
  }
  GtkWidget* ask = gtk_message_dialog_new(active_window(), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
                                          "A file named \u201c%s\u201d already exists. Do you want to replace it?",
                                          file.filename().c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(ask),
                                           "The file already exists in \u201c%s\u201d. Replacing it will overwrite "
                                           "its contents.",
                                           file.parent_path().c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(ask), "_Cancel", GTK_RESPONSE_CANCEL, "_Replace", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(ask), GTK_RESPONSE_ACCEPT);
  // Closing the window or pressing Escape gives another response and so counts as not replacing.
  bool replace = gtk_dialog_run(GTK_DIALOG(ask)) == GTK_RESPONSE_ACCEPT;
  gtk_widget_destroy(ask);
  return replace;
}

bool ends_with_ci(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace

// Spells out both cases of each letter, because the filter's patterns are case-sensitive: "png"
// becomes "*.[pP][nN][gG]" and "7z" becomes "*.7[zZ]".
std::string extension_pattern(const std::string& extension) {
  std::string pattern = "*.";
  for (unsigned char c : extension) {
    if (std::isalpha(c)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(c));
      pattern += static_cast<char>(std::toupper(c));
      pattern += ']';
    } else {
      pattern += static_cast<char>(c);
    }
  }
  return pattern;
}

// Appends the active filter's first extension unless the name already ends in one that any offered
// filter accepts. With png active and jpg also offered, "map" becomes "map.png" and "map.v2"
// becomes "map.v2.png", while "map.JPG" stays. An extension "*" accepts every name.
std::filesystem::path with_filter_extension(const std::filesystem::path& chosen, const FileFilter* filter,
                                            const std::vector<FileFilter>& offered) {
  if (!filter || filter->extensions.empty() || !chosen.has_filename()) return chosen;
  std::string name = chosen.filename().string();
  const auto has_one_of = [&name](const FileFilter& f) {
    for (const std::string& extension : f.extensions) {
      if (extension == "*" || ends_with_ci(name, "." + extension)) return true;
    }
    return false;
  };
  if (has_one_of(*filter)) return chosen;
  for (const FileFilter& f : offered) {
    if (has_one_of(f)) return chosen;
  }
  return chosen.parent_path() / (name + "." + filter->extensions.front());
}

void use_scripted_dialog_answers(std::filesystem::path answers_file) {
  scripted_answers = std::move(answers_file);
  // A new file starts at its first line.
  scripted_used = 0;
}

std::vector<std::filesystem::path> pick_files(const DialogOptions& options) {
  // Must live until the chooser returns, so that requests arriving in its nested loop are held.
  modal::Scope open;
  return run_chooser(options, options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN)
      .files;
}

std::optional<std::filesystem::path> pick_file(const DialogOptions& options) {
  DialogOptions single = options;
  // Works on a copy with multiple turned off, so at most one path comes back.
  single.multiple = false;
  auto files = pick_files(single);
  if (files.empty()) return std::nullopt;
  return files.front();
}

std::optional<std::filesystem::path> pick_save_path(const DialogOptions& options) {
  // Spans the chooser, the question and any further round, so held requests do not run between
  // them.
  modal::Scope open;
  DialogOptions current = options;
  for (;;) {
    Chosen chosen = run_chooser(current, GTK_FILE_CHOOSER_ACTION_SAVE);
    if (chosen.files.empty()) return std::nullopt;
    std::filesystem::path named = with_filter_extension(chosen.files.front(), chosen.filter, current.filters);
    std::error_code ec;
    // Asks only when the appended extension led to another, existing file; for an unchanged name
    // the GTK chooser has already asked. Declining "map.png" after typing "map" reopens the
    // chooser with "map.png" filled in, and accepting that is then covered by the chooser's own
    // question.
    if (named == chosen.files.front() || !std::filesystem::exists(named, ec) || confirm_replace(named)) return named;
    current.default_path = named.string();  // not replaced: back to the chooser, at that name
  }
}

namespace plugins {

namespace {

class DialogPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "dialog"; }
  bool handle(std::string_view command, CommandRequest& request) override {
    if (command != "open" && command != "save") return false;
    // Missing arguments or options become null, which parses to the defaults.
    json options = request.args.is_object() ? request.args.value("options", json()) : json();
    auto parsed = dialog_options_from_json(options);
    if (!parsed) {
      request.responder.reject(parsed.error);
      return true;
    }
    if (command == "save") {
      auto path = pick_save_path(*parsed.value);
      request.responder.resolve(path ? json(path->string()) : json(nullptr));
      return true;
    }
    auto files = pick_files(*parsed.value);
    if (files.empty()) {
      // Cancelling answers null even when multiple was asked for, not an empty list.
      request.responder.resolve(nullptr);
    } else if (parsed.value->multiple) {
      // The answer's shape follows the option, not the number chosen: one file picked with
      // multiple set is still a list.
      json list = json::array();
      for (const auto& f : files) list.push_back(f.string());
      request.responder.resolve(list);
    } else {
      request.responder.resolve(files.front().string());
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<Plugin> dialog() { return std::make_unique<DialogPlugin>(); }

}  // namespace plugins
}  // namespace tw::shell
