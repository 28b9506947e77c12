/*
 * Turns JSON arguments into typed records, or into the reason for the first problem met. A record
 * may come as an object, read by key through entries_of, or as an array, read by position; both
 * forms share read_text and read_optional_text for their text fields. Failures travel as an empty
 * record with a reason, and each reader stops at the first one.
 */
#include "src/main/args.hpp"

#include "src/main/text.hpp"

namespace tw::app {
namespace {

std::string invalid_type(const nlohmann::json& found, std::string_view what) {
  return "invalid type: " + describe_found(found) + ", expected " + std::string(what);
}

std::string missing_field(std::string_view field) { return "missing field `" + std::string(field) + "`"; }
std::string duplicate_field(std::string_view field) { return "duplicate field `" + std::string(field) + "`"; }
std::string invalid_length(std::size_t n, std::string_view what) {
  return "invalid length " + std::to_string(n) + ", expected " + std::string(what);
}

// Optional text: null is none, otherwise a string.
ReadOutcome<std::optional<std::string>> read_optional_text(const nlohmann::json& value) {
  // Two levels of optional are in play: null gives a present record holding no text, while a
  // failure leaves the record itself empty. Callers must test the outer level only.
  if (value.is_null()) return {std::optional<std::string>(), {}};
  ReadOutcome<std::string> text = read_text(value);
  if (!text.record) return {std::nullopt, text.reason};
  return {std::optional<std::string>(std::move(*text.record)), {}};
}

template <class T>
ReadOutcome<T> fail(std::string reason) {
  return {std::nullopt, std::move(reason)};
}

constexpr std::string_view kWriteFileRecord = "struct WriteFileArgs";
constexpr std::string_view kSaveProjectRecord = "struct SaveProjectArgs";
constexpr std::string_view kTooLong = "fewer elements in array";

}  // namespace

// The entries point into object and copy nothing, so it must outlive them.
JsonEntries entries_of(const nlohmann::json& object) {
  JsonEntries entries;
  for (auto it = object.begin(); it != object.end(); ++it) entries.emplace_back(it.key(), &it.value());
  return entries;
}

// There is no conversion: the number 5 is refused, not turned into "5".
ReadOutcome<std::string> read_text(const nlohmann::json& value) {
  if (!value.is_string()) return fail<std::string>(invalid_type(value, "a string"));
  return {value.get<std::string>(), {}};
}

ReadOutcome<WriteFileArgs> read_write_file_args(const JsonEntries& entries) {
  std::optional<std::string> file_path, data;
  // The outer level records that the key was seen, the inner one whether it held text. After
  // "encoding": null a second "encoding" is therefore still a duplicate.
  std::optional<std::optional<std::string>> encoding;
  // Keys other than the three known ones are skipped without an error.
  for (const auto& [key, value] : entries) {
    if (key == "filePath" || key == "data") {
      auto& field = key == "filePath" ? file_path : data;
      if (field) return fail<WriteFileArgs>(duplicate_field(key));
      ReadOutcome<std::string> text = read_text(*value);
      if (!text.record) return fail<WriteFileArgs>(text.reason);
      field = std::move(*text.record);
    } else if (key == "encoding") {
      if (encoding) return fail<WriteFileArgs>(duplicate_field(key));
      auto text = read_optional_text(*value);
      if (!text.record) return fail<WriteFileArgs>(text.reason);
      encoding = std::move(*text.record);
    }
  }
  if (!file_path) return fail<WriteFileArgs>(missing_field("filePath"));
  if (!data) return fail<WriteFileArgs>(missing_field("data"));
  return {WriteFileArgs{std::move(*file_path), std::move(*data), encoding.value_or(std::nullopt)}, {}};
}

ReadOutcome<SaveProjectArgs> read_save_project_args(const JsonEntries& entries) {
  std::optional<std::optional<std::string>> file_path;
  std::optional<nlohmann::json> data;
  for (const auto& [key, value] : entries) {
    if (key == "filePath") {
      if (file_path) return fail<SaveProjectArgs>(duplicate_field(key));
      auto text = read_optional_text(*value);
      if (!text.record) return fail<SaveProjectArgs>(text.reason);
      file_path = std::move(*text.record);
    } else if (key == "data") {
      if (data) return fail<SaveProjectArgs>(duplicate_field(key));
      // A JSON null also fills data, so {"data": null} is accepted and only an absent key fails
      // below.
      data = *value;
    }
  }
  if (!data) return fail<SaveProjectArgs>(missing_field("data"));
  return {SaveProjectArgs{file_path.value_or(std::nullopt), std::move(*data)}, {}};
}

ReadOutcome<WriteFileArgs> read_write_file_args(const nlohmann::json& value) {
  if (value.is_object()) return read_write_file_args(entries_of(value));
  if (!value.is_array()) return fail<WriteFileArgs>(invalid_type(value, kWriteFileRecord));

  constexpr std::string_view kShort = "struct WriteFileArgs with 3 elements";
  const std::size_t n = value.size();
  // Length checks alternate with reads so that the earliest problem is reported: [5] fails on the
  // type of its first element, while ["a"] gives "invalid length 1, expected struct WriteFileArgs
  // with 3 elements". Unlike the object form, the array must hold the encoding, if only as null.
  if (n < 1) return fail<WriteFileArgs>(invalid_length(n, kShort));
  ReadOutcome<std::string> file_path = read_text(value[0]);
  if (!file_path.record) return fail<WriteFileArgs>(file_path.reason);
  if (n < 2) return fail<WriteFileArgs>(invalid_length(n, kShort));
  ReadOutcome<std::string> data = read_text(value[1]);
  if (!data.record) return fail<WriteFileArgs>(data.reason);
  if (n < 3) return fail<WriteFileArgs>(invalid_length(n, kShort));
  auto encoding = read_optional_text(value[2]);
  if (!encoding.record) return fail<WriteFileArgs>(encoding.reason);
  // Surplus elements are reported only after the first three have been read, so a wrong type among
  // those takes precedence.
  if (n > 3) return fail<WriteFileArgs>(invalid_length(n, kTooLong));
  return {WriteFileArgs{std::move(*file_path.record), std::move(*data.record), std::move(*encoding.record)}, {}};
}

ReadOutcome<SaveProjectArgs> read_save_project_args(const nlohmann::json& value) {
  if (value.is_object()) return read_save_project_args(entries_of(value));
  if (!value.is_array()) return fail<SaveProjectArgs>(invalid_type(value, kSaveProjectRecord));

  constexpr std::string_view kShort = "struct SaveProjectArgs with 2 elements";
  const std::size_t n = value.size();
  if (n < 1) return fail<SaveProjectArgs>(invalid_length(n, kShort));
  auto file_path = read_optional_text(value[0]);
  if (!file_path.record) return fail<SaveProjectArgs>(file_path.reason);
  if (n < 2) return fail<SaveProjectArgs>(invalid_length(n, kShort));
  // The second element may be any JSON value and needs no check, so both length tests stand
  // together: ["p", {}, 1] gives "invalid length 3, expected fewer elements in array".
  if (n > 2) return fail<SaveProjectArgs>(invalid_length(n, kTooLong));
  return {SaveProjectArgs{std::move(*file_path.record), value[1]}, {}};
}

}  // namespace tw::app
