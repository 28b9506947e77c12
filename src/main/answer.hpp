// What a command body gives back: one JSON value (as compact text) or one error text.
#pragma once

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "src/main/json_text.hpp"

namespace tw::app {

struct Answer {
  bool ok = true;
  std::string text;  // ok: the value as compact JSON text; otherwise the error message itself

  // A value passed on or built here; keys of json objects come out sorted.
  static Answer value(const nlohmann::json& v) { return {true, compact_text(v)}; }
  // One of our own records, keys in field order.
  static Answer record(const nlohmann::ordered_json& v) { return {true, compact_text(v)}; }
  static Answer json_text(std::string compact) { return {true, std::move(compact)}; }
  static Answer error(std::string message) { return {false, std::move(message)}; }
};

}  // namespace tw::app
