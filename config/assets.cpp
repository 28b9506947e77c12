/*
 * Answers page requests from a table of brotli-compressed files held in memory. serve_asset cuts
 * the query and fragment off the URL and hands the path to resolve_asset, which decodes it, tries
 * several table keys and decompresses the first hit. Pages also get the policy extended with their
 * script hashes, and the content type comes from the bytes and the requested path. Nothing is
 * cached between calls, so each request decompresses its file anew.
 */
#include "config/assets.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include <brotli/decode.h>

namespace tw::config {

namespace {

// Only the characters of s are lowered, so suffix must be given in lower case; ".JS" would match
// nothing.
bool ends_with_ci(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), s.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char want, char have) { return std::tolower(static_cast<unsigned char>(have)) == want; });
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Replaces every ill-formed UTF-8 subsequence with U+FFFD.
std::string utf8_lossy(std::string_view in) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const auto b0 = static_cast<unsigned char>(in[i]);
    if (b0 < 0x80) {
      out += static_cast<char>(b0);
      ++i;
      continue;
    }
    std::size_t len = 0;
    // These bounds apply to the second byte only: E0 from A0 and F0 from 90 exclude overlong
    // forms, ED up to 9F excludes surrogates, and F4 up to 8F stops at U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) len = 2;
    else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    }
    if (len == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t n = 1;
    while (n < len && i + n < in.size()) {
      const auto b = static_cast<unsigned char>(in[i + n]);
      const unsigned char l = n == 1 ? lo : 0x80, h = n == 1 ? hi : 0xBF;
      if (b < l || b > h) break;
      ++n;
    }
    if (n == len) out.append(in.substr(i, len));
    else out += kReplacement;  // the maximal valid prefix counts as one error
    // Skips only the bytes accepted so far, so the byte that broke the sequence is read again: E2
    // 82 41 gives one U+FFFD and then "A".
    i += n;
  }
  return out;
}

// Back-slashes count as separators and repeated separators as one.
std::string normalize_key(std::string_view path) {
  std::string key = "/";
  for (char c : path) {
    if (c == '\\') c = '/';
    if (c == '/' && key.back() == '/') continue;
    key += c;
  }
  return key;
}

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

// The first word of each part is the name and the rest are its sources. Parts without a word are
// dropped, so a trailing ";" adds no directive.
std::vector<Directive> parse_policy(std::string_view policy) {
  std::vector<Directive> out;
  while (!policy.empty()) {
    auto semi = policy.find(';');
    auto part = policy.substr(0, semi);
    policy = semi == std::string_view::npos ? std::string_view{} : policy.substr(semi + 1);
    Directive d;
    std::size_t i = 0;
    while (i < part.size()) {
      while (i < part.size() && (part[i] == ' ' || part[i] == '\t')) ++i;
      std::size_t j = i;
      while (j < part.size() && part[j] != ' ' && part[j] != '\t') ++j;
      if (j > i) {
        if (d.name.empty()) d.name = std::string(part.substr(i, j - i));
        else d.sources.emplace_back(part.substr(i, j - i));
      }
      i = j;
    }
    if (!d.name.empty()) out.push_back(std::move(d));
  }
  return out;
}

std::string page_policy(std::string_view policy, const std::vector<std::string>& hashes) {
  auto directives = parse_policy(policy);
  if (!hashes.empty()) {
    auto it = std::find_if(directives.begin(), directives.end(),
                           [](const Directive& d) { return d.name == "script-src"; });
    if (it == directives.end()) {
      directives.push_back({"script-src", {}});
      it = directives.end() - 1;
    }
    // Browsers use script-src in place of default-src once it is present, so a new script-src
    // holding hashes alone would block the page's own script files; 'self' keeps them loadable.
    if (std::find(it->sources.begin(), it->sources.end(), "'self'") == it->sources.end())
      it->sources.emplace_back("'self'");
    it->sources.insert(it->sources.end(), hashes.begin(), hashes.end());
  }
  std::string out;
  for (const auto& d : directives) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const auto& s : d.sources) out += " " + s;
  }
  return out;
}

bool starts_with_ci(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), s.begin(),
                    [](char want, char have) { return std::tolower(static_cast<unsigned char>(have)) == want; });
}

bool looks_like_html(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  while (!bytes.empty() && (bytes[0] == ' ' || bytes[0] == '\t' || bytes[0] == '\n' || bytes[0] == '\r' ||
                            bytes[0] == '\f'))
    bytes.remove_prefix(1);
  // A match followed by another letter moves on to the later tags: "<br>" fails as "<b" and is
  // then found as "<br".
  for (std::string_view tag : {"<!doctype html", "<html", "<head", "<body", "<script", "<iframe", "<h1", "<div",
                               "<font", "<table", "<a", "<style", "<title", "<b", "<br", "<p", "<!--"}) {
    if (!starts_with_ci(bytes, tag)) continue;
    if (tag == "<!--") return true;
    // A tag name must end at a blank or ">".
    if (bytes.size() == tag.size()) return false;
    const char next = bytes[tag.size()];
    if (next == ' ' || next == '>' || next == '\t' || next == '\n' || next == '\r') return true;
  }
  return false;
}

// Text without control bytes other than blanks and line breaks.
bool looks_like_text(std::string_view bytes) {
  return std::none_of(bytes.begin(), bytes.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != 0x1b;
  });
}

}  // namespace

bool is_app_origin(std::string_view url) {
  if (!url.starts_with(kAppOrigin)) return false;
  if (url.size() == kAppOrigin.size()) return true;
  // A delimiter must follow the origin; a longer host such as "localhost2", or a port, merely
  // shares the prefix and is refused.
  const char next = url[kAppOrigin.size()];
  return next == '/' || next == '?' || next == '#';
}

// Only views are stored, so the arrays behind all three spans must outlive the table and its
// copies.
AssetTable::AssetTable(std::span<const AssetEntry> entries, std::span<const std::string_view> global_hashes,
                       std::span<const PageHashes> page_hashes)
    : entries_(entries), global_hashes_(global_hashes), page_hashes_(page_hashes) {}

const AssetEntry* AssetTable::find(std::string_view key) const {
  // The binary search finds keys of a sorted table quickly; an unknown key costs a full scan as
  // well. The pointer returned leads into the caller's array.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  if (it != entries_.end() && it->key == key) return &*it;
  // Tables built by hand need not be sorted.
  auto lin = std::find_if(entries_.begin(), entries_.end(), [&](const AssetEntry& e) { return e.key == key; });
  return lin == entries_.end() ? nullptr : &*lin;
}

std::optional<std::string> AssetTable::get(std::string_view key) const {
  const AssetEntry* e = find(key);
  if (!e) return std::nullopt;
  std::string out(e->size, '\0');
  std::size_t decoded = out.size();
  const auto result = BrotliDecoderDecompress(e->data.size(), e->data.data(), &decoded,
                                              reinterpret_cast<std::uint8_t*>(out.data()));
  // decoded goes in as the buffer's capacity and comes back as the number of bytes written. A
  // stream longer than size fails for lack of room and a shorter one is caught by the comparison,
  // so the caller gets the full length or nothing.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != e->size) return std::nullopt;
  return out;
}

std::vector<std::string> AssetTable::csp_hashes(std::string_view page_key) const {
  std::vector<std::string> out(global_hashes_.begin(), global_hashes_.end());
  for (const auto& p : page_hashes_)
    if (p.page_key == page_key) out.insert(out.end(), p.hashes.begin(), p.hashes.end());
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string raw;
  raw.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two hex digits; otherwise "%" is kept as it stands, so "100%" and "%zz" pass
    // unchanged while "%41" becomes "A".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        raw += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    raw += text[i];
  }
  // The repair waits until all bytes are decoded, because one character may span several escapes,
  // as in "%C3%A9".
  return utf8_lossy(raw);
}

std::string sniff_mime_type(std::string_view bytes, std::string_view path) {
  // An SVG may begin with a comment, which the HTML test below would take for a page, so this
  // extension outranks the bytes.
  const bool svg = ends_with_ci(path, ".svg");
  if (!svg) {
    if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
    if (bytes.starts_with("wOFF") || bytes.starts_with("wOF2")) return "application/font-woff";
    if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return "image/gif";
    if (bytes.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
    if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") return "image/webp";
    // The explicit length is needed: taken as a C string, the literal would end at its first zero
    // byte.
    if (bytes.starts_with(std::string_view("\x00\x00\x01\x00", 4))) return "image/x-icon";
    if (looks_like_html(bytes)) return "text/html";
  }
  struct Ext {
    std::string_view ext, type;
  };
  static constexpr Ext kByExtension[] = {
      {".js", "text/javascript"}, {".mjs", "text/javascript"}, {".css", "text/css"},
      {".html", "text/html"},     {".htm", "text/html"},       {".svg", "image/svg+xml"},
      {".json", "application/json"}, {".png", "image/png"},    {".woff2", "font/woff2"},
      {".woff", "font/woff"},     {".ico", "image/x-icon"},    {".txt", "text/plain"},
      {".wasm", "application/wasm"},
  };
  for (const auto& e : kByExtension)
    if (ends_with_ci(path, e.ext)) return std::string(e.type);
  return looks_like_text(bytes) ? "text/plain" : "application/octet-stream";
}

ResolveResult resolve_asset(const AssetTable& table, std::string_view csp, std::string_view path) {
  // One trailing slash goes, so "/docs/" becomes "docs" below and can match docs.html or
  // docs/index.html; "/" becomes empty and means index.html.
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = percent_decode(path);
  if (decoded.empty()) decoded = "index.html";
  else if (decoded[0] == '/' || decoded[0] == '\\') decoded.erase(0, 1);

  std::string found_key;
  std::optional<std::string> bytes;
  // The exact file wins over the page variants. The last candidate serves index.html for unknown
  // paths, so the error is returned only when that cannot be read either.
  for (const std::string& candidate :
       {decoded, decoded + ".html", decoded + "/index.html", std::string("index.html")}) {
    const std::string key = normalize_key(candidate);
    bytes = table.get(key);
    if (bytes) {
      found_key = key;
      break;
    }
  }
  if (!bytes) return {std::nullopt, "asset not found: " + decoded};

  ResolvedAsset asset;
  if (found_key.ends_with(".html")) {
    asset.bytes = utf8_lossy(*bytes);
    asset.csp = page_policy(csp, table.csp_hashes(found_key));
  } else {
    asset.bytes = std::move(*bytes);
  }
  // Uses the requested path, not found_key. When index.html stands in for a missing "app.js", a
  // leading "<!doctype html" still makes it text/html.
  asset.mime_type = sniff_mime_type(asset.bytes, decoded);
  return {std::move(asset), {}};
}

AssetResponse serve_asset(const AssetTable& table, std::string_view csp, std::string_view url) {
  // Cut before decoding, so an escaped "%3F" stays part of the path while a plain "?" ends it.
  if (auto cut = url.find_first_of("?#"); cut != std::string_view::npos) url = url.substr(0, cut);
  std::string_view path;
  if (is_app_origin(url)) path = url.substr(kAppOrigin.size());

  AssetResponse response;
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(kAppOrigin));
  ResolveResult r = resolve_asset(table, csp, path);
  if (!r.asset) {
    response.status = 500;
    response.headers.emplace_back("Content-Type", "text/plain");
    response.body = std::move(r.error);
    return response;
  }
  response.status = 200;
  response.headers.emplace_back("Content-Type", r.asset->mime_type);
  if (r.asset->csp) response.headers.emplace_back("Content-Security-Policy", *r.asset->csp);
  response.body = std::move(r.asset->bytes);
  return response;
}

}  // namespace tw::config
