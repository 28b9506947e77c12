// The page's files carried in the program, brotli-compressed, and their serving on the private origin.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw::config {

// The application's private origin: a custom URI scheme of the web context (not the deep-link scheme).
inline constexpr std::string_view kAppScheme = "twapp";
inline constexpr std::string_view kAppOrigin = "twapp://localhost";

// Whether a page URL belongs to the application's own origin.
bool is_app_origin(std::string_view url);

// One file of the page's build output; key starts with "/", data is one brotli stream.
struct AssetEntry {
  std::string_view key;
  std::span<const unsigned char> data;
  std::size_t size = 0;  // decompressed size
};

struct PageHashes {
  std::string_view page_key;
  std::span<const std::string_view> hashes;
};

// Immutable view over constant data (the generated table, or a test's own).
class AssetTable {
 public:
  AssetTable() = default;
  AssetTable(std::span<const AssetEntry> entries, std::span<const std::string_view> global_hashes,
             std::span<const PageHashes> page_hashes);

  std::span<const AssetEntry> entries() const { return entries_; }
  const AssetEntry* find(std::string_view key) const;
  // The decompressed bytes of an entry, or nothing for an unknown key (or a corrupt stream).
  std::optional<std::string> get(std::string_view key) const;
  // The global script hashes followed by the page's own.
  std::vector<std::string> csp_hashes(std::string_view page_key) const;
  std::span<const std::string_view> global_hashes() const { return global_hashes_; }

 private:
  std::span<const AssetEntry> entries_;  // sorted by key
  std::span<const std::string_view> global_hashes_;
  std::span<const PageHashes> page_hashes_;
};

// The table generated from the page's build output (empty when the build had no output).
AssetTable embedded_assets();

struct ResolvedAsset {
  std::string bytes;
  std::string mime_type;
  std::optional<std::string> csp;  // only for pages
};

struct ResolveResult {
  std::optional<ResolvedAsset> asset;
  std::string error;  // "asset not found: {path}" when asset is empty
};

ResolveResult resolve_asset(const AssetTable& table, std::string_view csp, std::string_view path);

struct AssetResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Answers one request of a page to the private origin (its full URL).
AssetResponse serve_asset(const AssetTable& table, std::string_view csp, std::string_view url);

// Percent-decodes text; invalid UTF-8 becomes U+FFFD.
std::string percent_decode(std::string_view text);
// The content type for bytes requested under a path.
std::string sniff_mime_type(std::string_view bytes, std::string_view path);

}  // namespace tw::config
