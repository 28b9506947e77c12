/*
 * Builds the script text by wrapping the internals in a function that is called at once, with the
 * label and key as constants in its closure. invoke stamps both on the messages it posts, and
 * neither becomes a property of the window object.
 */
#include "src/shell/init_script.hpp"

#include <nlohmann/json.hpp>

namespace tw::shell {

namespace {

// The internals: invoke(cmd, args) posts one message and answers a promise; transformCallback registers a
// callback that the host calls for events. The host replies {"ok": bool, "value"|"error": ...} as text.
constexpr const char* kBody = R"JS(
  if (window.top !== window || window.__TW_SHELL__) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tw_shell;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const stringify = JSON.stringify, parse = JSON.parse;
  const callbacks = new Map();
  let nextId = 1;
  function invoke(cmd, args) {
    let message;
    try {
      message = stringify({ cmd: String(cmd), args: args === undefined ? {} : args, window: LABEL, key: KEY });
    } catch (e) {
      return Promise.reject(String(e && e.message || e));
    }
    return post(message).then((text) => {
      const answer = parse(text);
      if (answer.ok) return answer.value;
      throw answer.error;
    });
  }
  function transformCallback(callback, once) {
    const id = nextId++;
    callbacks.set(id, { callback, once: !!once });
    return id;
  }
  function deliver(id, message) {
    const entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    entry.callback(message);
  }
  Object.defineProperty(window, '__TW_SHELL_DELIVER__', { value: deliver });
  Object.defineProperty(window, '__TW_SHELL__', {
    value: Object.freeze({ invoke, transformCallback }), enumerable: true,
  });
)JS";

}  // namespace

std::string init_script(const std::string& label, const std::string& key) {
  // Dumping as JSON quotes and escapes the values, so they stay string literals whatever they
  // hold: the label a"b becomes "a\"b". Text that is not valid UTF-8 makes dump throw. The
  // constants come before kBody, which uses them, and its early returns need the enclosing
  // function.
  return "(() => {\n  const LABEL = " + nlohmann::json(label).dump() + ";\n  const KEY = " + nlohmann::json(key).dump() +
         ";" + kBody + "})();\n";
}

}  // namespace tw::shell
