// A value or an error text: how the shell reports failures to its callers.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace tw::shell {

template <class T>
struct Result {
  std::optional<T> value;
  std::string error;  // meaningful only when value is empty

  static Result ok(T v) { return Result{std::move(v), {}}; }
  static Result fail(std::string message) { return Result{std::nullopt, std::move(message)}; }
  explicit operator bool() const { return value.has_value(); }
};

// For operations that give nothing back: nullopt means success, a text is the failure.
using Status = std::optional<std::string>;

}  // namespace tw::shell
