// The updater: reads the update feed, downloads the offered package of this platform, checks its Ed25519
// signature against the configured public key, and installs it by replacing the program file.
//
// The feed is JSON: {"version", "notes", "pub_date", "platforms": {"linux-x86_64": {"url", "signature"}}},
// where `signature` is the base64 text of the 64-byte detached signature of the package's bytes and the
// package is the program file itself. The key setting (`pubkey`) is the base64 text of the 32-byte public
// key; an empty or malformed key lets no package pass.
//
// A verified download waits in the staging folder until `install`, so nothing replaces the program while
// the user works, and a download kept there serves the next start's check of the same version.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/shell/result.hpp"

namespace tw::shell::plugins {

struct UpdaterOptions {
  // Whether an offered version is newer than the running package's; nullopt for a malformed version.
  std::function<std::optional<bool>(std::string_view offered)> is_newer;
  std::filesystem::path program;      // the file an install replaces (empty: the running executable)
  std::filesystem::path staging_dir;  // where a verified download waits (empty: the user's cache folder)
  std::vector<std::string> relaunch_args;  // the arguments the relaunched program gets
  std::string platform = "linux-x86_64";   // the feed entry of this build
};

struct OfferedUpdate {
  std::string version;
  std::string notes;
  std::string date;
  std::string url;
  std::string signature;  // base64
};

// True when the URL may be fetched: https, or plain http to this machine's loopback address only. Every
// address a redirect leads to is held to the same rule.
bool update_url_allowed(std::string_view url);

// The platform's entry of a feed, or why there is none usable ("" error with no value: nothing offered).
Result<std::optional<OfferedUpdate>> read_update_feed(const std::string& text, const std::string& platform,
                                                       const std::function<std::optional<bool>(std::string_view)>& is_newer);

// nullopt when `signature` (base64) is a valid signature of `bytes` under `public_key` (base64).
Status verify_update_signature(std::string_view bytes, std::string_view signature, std::string_view public_key);

// Writes `bytes` to a new file beside `program`, makes it executable, flushes it and renames it over the
// program: the program file is either the old one or the whole new one, never a part.
Status replace_program_file(const std::filesystem::path& program, std::string_view bytes);

class Updater {
 public:
  Updater(UpdaterOptions options, std::string feed_url, std::string public_key);

  // Reads the feed: the update offered to this build, or nullopt when there is none newer.
  Result<std::optional<OfferedUpdate>> check();
  // Downloads (or takes a verified download of the same version already staged) and verifies the update
  // the last check found; the verified package is staged for `install`.
  Status download();
  // Verifies the staged package once more and puts it in place of the program file.
  Status install();

  const UpdaterOptions& options() const { return options_; }

 private:
  std::optional<OfferedUpdate> pending() const;
  std::filesystem::path staged_package() const { return options_.staging_dir / "package"; }
  std::filesystem::path staged_record() const { return options_.staging_dir / "package.json"; }

  UpdaterOptions options_;
  std::string feed_url_;
  std::string public_key_;
  mutable std::mutex mutex_;
  std::optional<OfferedUpdate> pending_;  // what the last check offered
  bool staged_ = false;                   // the pending update's package is verified and staged
};

}  // namespace tw::shell::plugins
