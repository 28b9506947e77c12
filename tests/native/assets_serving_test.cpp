// The embedded assets: resolving request paths, the served headers and the page's policy, and that the
// embedded table carries the page's build output byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <brotli/encode.h>
#include <sodium.h>

#include "config/context.hpp"
#include "tw_dist_dir.hpp"

using namespace tw::config;

namespace {

// script-src stands in the middle, so a test can tell hashes put at the end of that directive from
// hashes put at the end of the policy.
const std::string kPolicy = "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self'";
const std::string kHtml = "<!doctype html>\n<html lang=\"en\"><head><script type=\"module\" src=\"./assets/main.js\">"
                          "</script></head><body><div id=\"root\"></div></body></html>";

// A policy source for a script: 'sha256-' and the base64 of the SHA-256 of its bytes.
std::string script_hash(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // 32 digest bytes give 44 characters, and the macro counts one more for the closing zero, which
  // lets the array be appended as a C string below.
  char text[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(text, sizeof text, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  std::string source = "'sha256-";
  source += text;
  source += '\'';
  return source;
}

std::vector<unsigned char> brotli(std::string_view s) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(s.size()) + 16);
  // Goes in as the room available and comes out as the bytes written, to which the buffer is then
  // cut.
  std::size_t n = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, s.size(),
                                    reinterpret_cast<const uint8_t*>(s.data()), &n, out.data()));
  out.resize(n);
  return out;
}

// A small table built by hand, standing in for a page build.
struct Fixture {
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::vector<unsigned char>> data;
  // An entry points at the compressed bytes held in data, so the fixture has to outlive any table
  // made from it, and the entries of a copied fixture would still point into the one it came from.
  std::vector<AssetEntry> entries;
  std::vector<std::string_view> global;
  std::vector<std::string_view> own;
  std::vector<PageHashes> pages;

  explicit Fixture(std::vector<std::pair<std::string, std::string>> f, bool with_hashes = true)
      : files(std::move(f)) {
    for (const auto& [key, body] : files) data.push_back(brotli(body));
    // The last value of an entry is the length of the plain file, not of its compressed bytes.
    for (std::size_t i = 0; i < files.size(); ++i)
      entries.push_back({files[i].first, {data[i].data(), data[i].size()}, files[i].second.size()});
    if (with_hashes) {
      // Made-up sources: the tests look at their place and order in the policy, not at whether
      // they match a script.
      global = {"'sha256-AAAA'", "'sha256-BBBB'"};
      // Only /index.html gets a hash of its own, which lets the tests tell page hashes from global
      // ones.
      own = {"'sha256-INLINE'"};
      pages = {{"/index.html", own}};
    }
  }
  AssetTable table() const { return AssetTable(entries, global, pages); }
};

const Fixture& fixture() {
  // Static, so the bytes behind the tables last until the run ends. The PNG and woff2 bodies hold
  // zero bytes, so their lengths (16 and 8) are given; a bare literal would stop at the first
  // zero.
  static const Fixture f({
      {"/index.html", kHtml},
      {"/assets/main.js", "console.log('main');\n"},
      {"/assets/style.css", "body { margin: 0 }\n"},
      {"/assets/my file.css", "p { color: red }\n"},
      {"/assets/caf\xC3\xA9.txt", "accent\n"},
      {"/favicon.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
      {"/assets/font.woff2", std::string("wOF2\0\1\0\0", 8)},
      {"/docs/index.html", "<html><body>docs</body></html>"},
      {"/about.html", "<!DOCTYPE html><title>about</title>"},
      {"/logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
  });
  return f;
}

// A repeated name keeps its first value. Reading an absent header with [] gives an empty text and
// also adds the key, so presence is asked with contains, on a map where that name was not read
// before.
std::map<std::string, std::string> headers(const AssetResponse& r) {
  return {r.headers.begin(), r.headers.end()};
}

// Binary mode keeps the bytes as they are. A file that can't be opened reads as an empty text.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(ResolveAsset, ThePageForEveryFormOfItsPath) {
  const auto table = fixture().table();
  // Three kinds of path end at the page: an empty one, the page's own name with odd separators,
  // and names the table lacks. /assets/ is of the last kind, since that folder has no index.html.
  for (std::string_view path : {"/", "", "/index.html", "/index.html/", "//index.html", "\\index.html",
                                "/assets/missing.js", "/no/such/route", "/assets/"}) {
    auto r = resolve_asset(table, kPolicy, path);
    ASSERT_TRUE(r.asset) << path << ": " << r.error;
    EXPECT_EQ(r.asset->bytes, kHtml) << path;
    EXPECT_EQ(r.asset->mime_type, "text/html") << path;  // from the content, not the ".js" extension
    // Even the path of a missing script gets a policy, because what is served is the page.
    EXPECT_TRUE(r.asset->csp.has_value()) << path;
  }
}

TEST(ResolveAsset, FilesBySeparatorsEscapesAndFallbacks) {
  const auto table = fixture().table();
  // Path asked, body expected, type expected. A backslash counts as a slash and repeated
  // separators count as one. Escapes are decoded before the lookup, so /%61ssets/main.js is
  // /assets/main.js (0x61 is 'a'). A path without a file of that name tries others before the
  // page: /docs finds /docs/index.html and /about finds /about.html.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"/assets/main.js", "console.log('main');\n", "text/javascript"},
      {"/assets//main.js", "console.log('main');\n", "text/javascript"},
      {"/assets\\main.js", "console.log('main');\n", "text/javascript"},
      {"\\assets\\\\style.css", "body { margin: 0 }\n", "text/css"},
      {"/assets/my%20file.css", "p { color: red }\n", "text/css"},
      {"/assets/caf%C3%A9.txt", "accent\n", "text/plain"},
      {"/%61ssets/main.js", "console.log('main');\n", "text/javascript"},
      {"/favicon.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "image/png"},
      {"/assets/font.woff2", std::string("wOF2\0\1\0\0", 8), "application/font-woff"},
      {"/docs", "<html><body>docs</body></html>", "text/html"},
      {"/docs/", "<html><body>docs</body></html>", "text/html"},
      {"/about", "<!DOCTYPE html><title>about</title>", "text/html"},
      {"/logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml"},
  };
  for (const auto& [path, body, type] : cases) {
    auto r = resolve_asset(table, kPolicy, path);
    ASSERT_TRUE(r.asset) << path;
    EXPECT_EQ(r.asset->bytes, body) << path;
    EXPECT_EQ(r.asset->mime_type, type) << path;
    // The policy goes with HTML alone; scripts, styles, images, fonts and plain text come without
    // one.
    EXPECT_EQ(r.asset->csp.has_value(), std::string_view(type) == "text/html") << path;
  }
}

TEST(ResolveAsset, BrokenEscapesAndInvalidUtf8DoNotFindOtherFiles) {
  const auto table = fixture().table();
  // An escape that decodes to invalid UTF-8 becomes a replacement character and names no file.
  for (std::string_view path : {"/assets/caf%E9.txt", "/assets/my%2file.css", "/assets/%", "/assets/main.js%00"}) {
    // The other paths miss for their own reasons: in my%2file.css the escape is %2f, a slash,
    // which gives my/ile.css; a lone % stays as it is; and %00 must not cut the name short to the
    // real main.js.
    auto r = resolve_asset(table, kPolicy, path);
    ASSERT_TRUE(r.asset) << path;
    EXPECT_EQ(r.asset->bytes, kHtml) << path;
  }
  // E9 opens a three-byte sequence but 'b' can't continue it, so that one byte becomes U+FFFD (EF
  // BF BD) and 'b' is kept. The literal is split because \xBDb would be read as one longer hex
  // escape.
  EXPECT_EQ(percent_decode("a%E9b"), "a\xEF\xBF\xBD" "b");
  // UTF-8 is checked after all escapes are decoded: these four bytes form one character, while
  // checking each alone would give four replacements.
  EXPECT_EQ(percent_decode("%F0%9F%98%80"), "\xF0\x9F\x98\x80");
  // What is no full escape passes unchanged: zz isn't hexadecimal and %4 lacks a digit.
  EXPECT_EQ(percent_decode("%zz%4"), "%zz%4");
  // Raw bytes are checked like escaped ones, and each bad byte gets its own replacement: two in,
  // two out.
  EXPECT_EQ(percent_decode("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong form
}

TEST(ResolveAsset, PagePolicyCarriesTheHashesInTableOrder) {
  const auto table = fixture().table();
  auto r = resolve_asset(table, kPolicy, "/index.html");
  ASSERT_TRUE(r.asset);
  // The global hashes come first and the page's own last, all at the end of script-src; style-src
  // after it stays as it was.
  EXPECT_EQ(*r.asset->csp,
            "default-src 'self'; script-src 'self' 'unsafe-inline' 'sha256-AAAA' 'sha256-BBBB' 'sha256-INLINE'; "
            "style-src 'self'");
  // Another page gets only the global hashes.
  auto about = resolve_asset(table, kPolicy, "/about.html");
  EXPECT_EQ(*about.asset->csp,
            "default-src 'self'; script-src 'self' 'unsafe-inline' 'sha256-AAAA' 'sha256-BBBB'; style-src 'self'");
  // Without 'self' in script-src it is added ahead of the hashes; without script-src one is made.
  auto no_self = resolve_asset(table, "script-src 'unsafe-eval'; img-src data:", "/index.html");
  EXPECT_EQ(*no_self.asset->csp,
            "script-src 'unsafe-eval' 'self' 'sha256-AAAA' 'sha256-BBBB' 'sha256-INLINE'; img-src data:");
  // The directive that is made goes behind the existing ones and starts with 'self', so the page's
  // own script files still load.
  auto none = resolve_asset(table, "img-src data:", "/index.html");
  EXPECT_EQ(*none.asset->csp, "img-src data:; script-src 'self' 'sha256-AAAA' 'sha256-BBBB' 'sha256-INLINE'");
  // No hashes: the policy as configured.
  Fixture plain({{"/index.html", kHtml}}, false);
  EXPECT_EQ(*resolve_asset(plain.table(), kPolicy, "/").asset->csp, kPolicy);
}

TEST(ResolveAsset, TableWithoutThePageFails) {
  // The table has one file and no page, so the usual fallback finds nothing.
  Fixture f({{"/assets/main.js", "x"}}, false);
  auto r = resolve_asset(f.table(), kPolicy, "/assets/other.js");
  EXPECT_FALSE(r.asset);
  // The error names the path asked for, without its leading slash, and not the page that the
  // fallback looked for.
  EXPECT_EQ(r.error, "asset not found: assets/other.js");
  // Here the page itself is asked for, so index.html is the name in the error.
  auto response = serve_asset(f.table(), kPolicy, std::string(kAppOrigin) + "/");
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(headers(response)["Content-Type"], "text/plain");
  // A failure carries the origin header like any other answer, but no policy, as its body is plain
  // text.
  EXPECT_EQ(headers(response)["Access-Control-Allow-Origin"], kAppOrigin);
  EXPECT_EQ(response.body, "asset not found: index.html");
  EXPECT_FALSE(headers(response).contains("Content-Security-Policy"));
}

TEST(ServeAsset, QueriesFragmentsAndForeignUrls) {
  const auto table = fixture().table();
  const std::string o(kAppOrigin);
  // The query and the fragment are cut off before the lookup. A URL outside the app's origin, or
  // an empty one, is answered with the page even where its path names main.js, so a foreign URL
  // never reaches another file.
  for (const std::string& url : {o + "/index.html", o + "/index.html?present=true", o + "/?present=true", o, o + "/",
                                 o + "/#top", std::string("https://example.com/assets/main.js"),
                                 std::string("twapp://other/assets/main.js"), std::string("")}) {
    auto r = serve_asset(table, kPolicy, url);
    EXPECT_EQ(r.status, 200) << url;
    EXPECT_EQ(r.body, kHtml) << url;
    auto h = headers(r);
    EXPECT_EQ(h["Content-Type"], "text/html") << url;
    EXPECT_EQ(h["Access-Control-Allow-Origin"], kAppOrigin);
    EXPECT_TRUE(h.contains("Content-Security-Policy")) << url;
  }
  // Both ?v=2 and #x are dropped, which leaves /assets/main.js.
  auto script = serve_asset(table, kPolicy, o + "/assets/main.js?v=2#x");
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.body, "console.log('main');\n");
  auto h = headers(script);
  EXPECT_EQ(h["Content-Type"], "text/javascript");
  EXPECT_FALSE(h.contains("Content-Security-Policy"));
  EXPECT_EQ(headers(serve_asset(table, kPolicy, o + "/assets/my%20file.css"))["Content-Type"], "text/css");
}

TEST(AssetTable, CorruptEntryIsNotServedAsItsFile) {
  // These bytes don't unpack to the 40 bytes the entry below states.
  static const unsigned char junk[] = {1, 2, 3, 4, 5};
  const AssetEntry entries[] = {{"/index.html", {junk, sizeof junk}, 40}};
  AssetTable t(entries, {}, {});
  EXPECT_FALSE(t.get("/index.html").has_value());
  // The page is also what the fallback would serve, so the corrupt entry leaves nothing to answer
  // with.
  EXPECT_FALSE(resolve_asset(t, kPolicy, "/").asset.has_value());
}

TEST(SniffMimeType, SignaturesThenExtensions) {
  // The content wins over the name: a doctype makes HTML of a .js file.
  EXPECT_EQ(sniff_mime_type("<!DOCTYPE html><p>", "x.js"), "text/html");
  // White space ahead of the first tag is skipped.
  EXPECT_EQ(sniff_mime_type("  <html>", "x"), "text/html");
  EXPECT_EQ(sniff_mime_type("<svg/>", "a.svg"), "image/svg+xml");
  EXPECT_EQ(sniff_mime_type("<html>", "a.svg"), "image/svg+xml");  // .svg is never sniffed
  EXPECT_EQ(sniff_mime_type("wOFF....", "f.woff"), "application/font-woff");
  // Text without a known signature goes by its extension.
  EXPECT_EQ(sniff_mime_type("export default 1", "a.mjs"), "text/javascript");
  EXPECT_EQ(sniff_mime_type("{\"a\":1}", "a.json"), "application/json");
  EXPECT_EQ(sniff_mime_type("<a-b>", "a.js"), "text/javascript");  // not an HTML tag
  // With neither a signature nor a known extension, readable text is text/plain, while control
  // bytes such as 0, 1 and 2 make it application/octet-stream.
  EXPECT_EQ(sniff_mime_type("plain words", "README"), "text/plain");
  EXPECT_EQ(sniff_mime_type(std::string("\0\1\2", 3), "blob.bin"), "application/octet-stream");
}

// The table generated from the page's build output.
class EmbeddedAssets : public ::testing::Test {
 protected:
  // A build without a page leaves the table empty. Skipping in SetUp also keeps the test's body
  // from running, so such a build reports skipped tests and not failures.
  void SetUp() override {
    dist_ = TW_DIST_DIR;
    if (embedded_assets().entries().empty()) GTEST_SKIP() << "the build embedded no page (" << dist_ << ")";
  }
  std::filesystem::path dist_;
};

TEST_F(EmbeddedAssets, EveryEntryIsItsFileByteForByte) {
  const AssetTable table = embedded_assets();
  std::size_t files = 0;
  for (const auto& f : std::filesystem::recursive_directory_iterator(dist_)) {
    if (!f.is_regular_file()) continue;
    ++files;
    // A key is the path below the output folder with a slash in front; generic_string gives
    // forward slashes on every platform.
    std::string key = "/";
    key += std::filesystem::relative(f.path(), dist_).generic_string();
    auto bytes = table.get(key);
    ASSERT_TRUE(bytes) << key;
    EXPECT_EQ(*bytes, read_file(f.path())) << key;
  }
  // The loop shows that each file has an entry; equal counts then show that no entry lacks a file.
  EXPECT_EQ(files, table.entries().size());
  // Strictly rising keys are sorted and never repeated. A repeated key would upset the count
  // above.
  for (std::size_t i = 1; i < table.entries().size(); ++i)
    EXPECT_LT(table.entries()[i - 1].key, table.entries()[i].key);
}

TEST_F(EmbeddedAssets, PageReferencesResolveAndScriptsCarryTheirHashes) {
  const Context ctx = build_context();
  auto page = serve_asset(ctx, std::string(kAppOrigin) + "/index.html?present=true");
  ASSERT_EQ(page.status, 200);
  const std::string policy = headers(page)["Content-Security-Policy"];
  ASSERT_FALSE(policy.empty());
  // The first hash must follow the configured sources directly, which puts it inside script-src.
  EXPECT_NE(policy.find("script-src 'self' https://ipc.localhost 'sha256-"), std::string::npos) << policy;
  // No localhost source with a port may be in the served policy. The IPC host passes, because no
  // colon follows its name.
  EXPECT_EQ(policy.find("localhost:"), std::string::npos) << policy;

  // Every script of the table has its hash in the page's policy, computed the same way as the build does.
  std::size_t scripts = 0;
  for (const auto& e : ctx.assets.entries()) {
    auto r = serve_asset(ctx, std::string(kAppOrigin) + std::string(e.key));
    EXPECT_EQ(r.status, 200) << e.key;
    auto h = headers(r);
    EXPECT_EQ(h.contains("Content-Security-Policy"), e.key.ends_with(".html")) << e.key;
    if (!e.key.ends_with(".js")) continue;
    ++scripts;
    EXPECT_EQ(h["Content-Type"], "text/javascript") << e.key;
    EXPECT_NE(policy.find(script_hash(r.body)), std::string::npos) << e.key;  // the hash of the bytes served
  }
  // The search above can't see a hash that has no script behind it; the count does.
  EXPECT_EQ(ctx.assets.global_hashes().size(), scripts);

  // The references in the page name entries of the table.
  std::size_t at = 0;
  int refs = 0;
  while ((at = page.body.find("./assets/", at)) != std::string::npos) {
    const auto end = page.body.find('"', at);
    // Dropping the dot turns ./assets/x.js into the key /assets/x.js. The reference ends before
    // the closing double quote.
    const std::string key = page.body.substr(at + 1, end - at - 1);
    EXPECT_NE(ctx.assets.find(key), nullptr) << key;
    ++refs;
    at = end;
  }
  EXPECT_GE(refs, 2);  // the main script and the style sheet
  EXPECT_NE(ctx.assets.find("/favicon.png"), nullptr);
}

TEST_F(EmbeddedAssets, StyleSheetFontsAreEmbedded) {
  const AssetTable table = embedded_assets();
  std::string css;
  for (const auto& e : table.entries())
    if (e.key.ends_with(".css")) css += *table.get(e.key);
  std::size_t at = 0;
  int fonts = 0;
  while ((at = css.find("url(", at)) != std::string::npos) {
    const auto end = css.find(')', at);
    // Skips the four characters of url( and takes the text up to the parenthesis. A quoted
    // reference would end in a quote mark, be passed over below and leave the font count short.
    std::string ref = css.substr(at + 4, end - at - 4);
    at = end;
    if (!ref.ends_with(".woff2")) continue;
    ASSERT_TRUE(ref.starts_with("./")) << ref;
    // The reference is relative to the style sheet's folder, /assets, so ./a.woff2 is the key
    // /assets/a.woff2.
    const std::string key = "/assets/" + ref.substr(2);
    EXPECT_NE(table.find(key), nullptr) << key;
    // A font missing from the table would fall back to the page and show up here as text/html. The
    // empty policy plays no part, since a font carries none.
    auto r = resolve_asset(table, "", key);
    EXPECT_EQ(r.asset->mime_type, "application/font-woff");
    ++fonts;
  }
  // Seven subsets of the interface font and the symbol face of the shape buttons.
  EXPECT_EQ(fonts, 8);
}
