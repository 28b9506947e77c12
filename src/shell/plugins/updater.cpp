/*
 * Fetches an update feed, compares versions, downloads a signed package into a staging folder and
 * swaps it in for the program file. The steps build on each other: check() stores the offer,
 * download() needs that offer and marks it staged, install() needs both and clears them. The offer
 * and the staged mark sit behind one mutex, which is released during network and file work. The
 * plug-in at the end creates the updater in start() and runs each command as a background job. A
 * Status holds an error text, so an empty one means success.
 */
#include "src/shell/plugins/updater.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <glib.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include "src/shell/plugins/plugins.hpp"

namespace tw::shell::plugins {

using nlohmann::json;
namespace files = std::filesystem;

namespace {

constexpr std::size_t kFeedLimit = 1 << 20;             // 1 MiB of feed text
constexpr std::size_t kPackageLimit = 512u << 20;       // 512 MiB of package
constexpr long kFeedTimeoutSeconds = 30;
constexpr long kPackageTimeoutSeconds = 900;
constexpr int kMaxRedirects = 5;

std::string errno_text(int code) { return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"; }

// Collects one response. http_get makes a fresh one for each hop, so the bytes of a redirect
// answer do not count against the limit of the next.
struct Body {
  std::string bytes;
  std::size_t limit = 0;
  bool too_large = false;
};

// Returning fewer bytes than were offered makes curl stop with a write error. With a limit of
// 1048576 and 1040000 bytes held, a chunk of 16384 would reach 1056384, so it is dropped whole and
// too_large is set for http_get to report.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  std::size_t n = size * count;
  if (body->bytes.size() + n > body->limit) {
    body->too_large = true;
    return 0;  // ends the transfer
  }
  body->bytes.append(data, n);
  return n;
}

// One GET with certificate and host-name checks, no other protocol than the URL's own, and a size limit.
// Redirects are followed here, hop by hop, so that every address passes update_url_allowed, not only the
// first one; the time limit covers all hops together.
Result<std::string> http_get(const std::string& url, std::size_t limit, long timeout_seconds) {
  // Requests can start on several threads, and call_once makes the later ones wait until curl's
  // global set-up has finished.
  static std::once_flag curl_ready;
  std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  std::string address = url;
  // Hop 0 is the original URL, so five redirects mean at most six requests; a sixth redirect ends
  // in the error below the loop.
  for (int hop = 0; hop <= kMaxRedirects; ++hop) {
    if (!update_url_allowed(address)) return Result<std::string>::fail("update URL not allowed: " + address);
    // Each hop gets what remains of the shared time: if the first of a 30 second budget took 12
    // seconds, the second may run for 18000 ms. Zero must not reach curl, which reads it as no
    // time limit.
    long left_ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    if (left_ms <= 0) return Result<std::string>::fail("download failed: timed out");
    CURL* curl = curl_easy_init();
    if (!curl) return Result<std::string>::fail("could not start an HTTP request");
    Body body;
    body.limit = limit;
    const char* protocol = address.rfind("https://", 0) == 0 ? "https" : "http";
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocol);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps curl from using signals for its timeouts, which would be unreliable in a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, left_ms);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "tarnwick-mindmap-updater");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);  // absolute, resolved against the address
    // The redirect address belongs to the curl handle, so it is copied before the clean-up frees
    // it.
    std::string next = location ? location : "";
    curl_easy_cleanup(curl);
    // Tested before the curl code, because the stopped transfer also shows up there as a general
    // write error.
    if (body.too_large) return Result<std::string>::fail("the download is larger than allowed");
    if (code != CURLE_OK) return Result<std::string>::fail(std::string("download failed: ") + curl_easy_strerror(code));
    if (status >= 300 && status < 400 && !next.empty()) {
      address = std::move(next);
      continue;
    }
    // Other success codes such as 204 or 206 fail as well, and so does a 3xx answer without a
    // redirect address.
    if (status != 200) return Result<std::string>::fail("download failed: HTTP status " + std::to_string(status));
    return Result<std::string>::ok(std::move(body.bytes));
  }
  return Result<std::string>::fail("download failed: too many redirects");
}

// Accepts the standard alphabet with padding and skips blanks and line breaks. The buffer is
// rounded up: 44 characters give 44 / 4 * 3 + 3 = 36 bytes of room for a 32-byte key, and the
// resize cuts it to the real length. Since an end pointer is passed, sodium does not itself reject
// trailing characters, hence the comparison with the end of the text.
std::optional<std::string> from_base64(std::string_view text) {
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        " \t\r\n", &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(length);
  return out;
}

Result<std::string> read_file(const files::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Result<std::string>::fail("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return Result<std::string>::ok(text.str());
}

// Writes a whole file under a temporary name beside it, flushes it to disk and renames it into place.
Status write_file_atomically(const files::path& target, std::string_view bytes, mode_t mode) {
  // Staying in the target's folder keeps both names on one file system, which rename needs to
  // replace the target in a single step.
  files::path temp = target;
  temp += ".part";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return errno_text(errno);
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    // A signal that interrupts the call before it has written anything is no failure; the same
    // bytes are tried again. A short write moves on by the count written.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved first, since close and unlink may overwrite errno.
      int e = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      return errno_text(e);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // The mode given to open is reduced by the umask and ignored if the temporary file already
  // exists: under umask 077, 0755 would become 0700. The fsync comes before the rename, so that
  // the final name does not appear ahead of the data on disk.
  if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
    int e = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return errno_text(e);
  }
  ::close(fd);
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int e = errno;
    ::unlink(temp.c_str());
    return errno_text(e);
  }
  return std::nullopt;
}

// Takes the authority of a URL without user information. "localhost:8080" is cut to "localhost"
// and "[::1]:8080" to "[::1]". With no closing bracket, find gives npos, adding 1 wraps to 0, and
// the empty host matches nothing.
bool is_loopback_host(std::string_view authority) {
  // Strip a port, keep a bracketed IPv6 address whole.
  std::string_view host = authority;
  if (!host.empty() && host.front() == '[') {
    host = host.substr(0, host.find(']') + 1);
  } else if (auto colon = host.find(':'); colon != std::string_view::npos) {
    host = host.substr(0, colon);
  }
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

}  // namespace

// Allows https to any host and plain http to this machine only. The prefix tests are
// case-sensitive, and the https one asks for at least one character after its 8. http_get applies
// this to each redirect target too.
bool update_url_allowed(std::string_view url) {
  if (url.rfind("https://", 0) == 0) return url.size() > 8;
  if (url.rfind("http://", 0) != 0) return false;
  std::string_view rest = url.substr(7);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) return false;
  return is_loopback_host(authority);
}

// Has three outcomes: an error, success with an empty optional when the offered version is not
// newer, and success with the offer. The platform entry is examined only for a newer version, so a
// feed without one does not trouble a program that is up to date.
Result<std::optional<OfferedUpdate>> read_update_feed(const std::string& text, const std::string& platform,
                                                       const std::function<std::optional<bool>(std::string_view)>& is_newer) {
  using R = Result<std::optional<OfferedUpdate>>;
  json feed = json::parse(text, nullptr, false);
  if (feed.is_discarded() || !feed.is_object()) return R::fail("the update feed is not a JSON object");
  if (!feed.contains("version") || !feed["version"].is_string()) return R::fail("the update feed has no version");
  OfferedUpdate update;
  update.version = feed["version"].get<std::string>();
  // A leading "v" is the feed's way of writing a version.
  std::string_view bare = update.version;
  // For "v1.4.0" the comparison sees "1.4.0", while update.version keeps the "v" and is what
  // download() later compares with its record. The view points into update.version, which must not
  // change while it is in use.
  if (!bare.empty() && (bare.front() == 'v' || bare.front() == 'V')) bare.remove_prefix(1);
  // An empty answer means the text could not be read as a version; a missing callback is treated
  // alike.
  std::optional<bool> newer = is_newer ? is_newer(bare) : std::nullopt;
  if (!newer) return R::fail("the update feed's version is not a version: " + update.version);
  if (!*newer) return R::ok(std::nullopt);
  const json* entry = nullptr;
  if (feed.contains("platforms") && feed["platforms"].is_object() && feed["platforms"].contains(platform))
    entry = &feed["platforms"][platform];
  if (!entry || !entry->is_object()) return R::fail("the update feed has no entry for " + platform);
  if (!entry->contains("url") || !(*entry)["url"].is_string() || !entry->contains("signature") ||
      !(*entry)["signature"].is_string())
    return R::fail("the update feed's entry for " + platform + " lacks its url or signature");
  update.url = (*entry)["url"].get<std::string>();
  update.signature = (*entry)["signature"].get<std::string>();
  if (feed.contains("notes") && feed["notes"].is_string()) update.notes = feed["notes"].get<std::string>();
  if (feed.contains("pub_date") && feed["pub_date"].is_string()) update.date = feed["pub_date"].get<std::string>();
  return R::ok(std::move(update));
}

// Checks a detached signature over the raw package bytes. Key and signature arrive as base64 and
// must decode to exactly the sizes sodium expects, because the verify call takes pointers without
// lengths for them. download() uses it before staging and install() again before replacing the
// program.
Status verify_update_signature(std::string_view bytes, std::string_view signature, std::string_view public_key) {
  // Returns 1 when sodium is already set up, so only a negative result is a failure and repeated
  // calls are fine.
  if (sodium_init() < 0) return std::string("the signature library could not start");
  std::optional<std::string> key = from_base64(public_key);
  if (public_key.empty() || !key || key->size() != crypto_sign_PUBLICKEYBYTES)
    return std::string("no valid update public key is configured");
  std::optional<std::string> sig = from_base64(signature);
  if (!sig || sig->size() != crypto_sign_BYTES) return std::string("the update signature is malformed");
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig->data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                  reinterpret_cast<const unsigned char*>(key->data())) != 0)
    return std::string("the update signature does not match the package");
  return std::nullopt;
}

// Renaming over the path also works while the program runs: the running process keeps the old
// file's contents, and the next start opens the new one.
Status replace_program_file(const files::path& program, std::string_view bytes) {
  return write_file_atomically(program, bytes, 0755);
}

Updater::Updater(UpdaterOptions options, std::string feed_url, std::string public_key)
    : options_(std::move(options)), feed_url_(std::move(feed_url)), public_key_(std::move(public_key)) {}

std::optional<OfferedUpdate> Updater::pending() const {
  std::lock_guard lock(mutex_);
  return pending_;
}

Result<std::optional<OfferedUpdate>> Updater::check() {
  using R = Result<std::optional<OfferedUpdate>>;
  if (feed_url_.empty()) return R::fail("no update endpoint is configured");
  Result<std::string> text = http_get(feed_url_, kFeedLimit, kFeedTimeoutSeconds);
  if (!text) return R::fail(text.error);
  R offered = read_update_feed(*text.value, options_.platform, options_.is_newer);
  // A failed check leaves an earlier offer and its staged mark alone. A successful one replaces
  // both, even with no offer, because the mark belonged to the previous offer.
  if (offered) {
    std::lock_guard lock(mutex_);
    pending_ = *offered.value;
    staged_ = false;
  }
  return offered;
}

Status Updater::download() {
  std::optional<OfferedUpdate> update = pending();
  if (!update) return std::string("no update has been found");
  // A download of the same version kept from an earlier start is used when it still verifies.
  if (Result<std::string> record = read_file(staged_record())) {
    json kept = json::parse(*record.value, nullptr, false);
    Result<std::string> bytes = read_file(staged_package());
    // The kept package is tested against the signature from the current feed, not the recorded
    // one, so a package republished under the same version number is downloaded afresh. Any
    // mismatch or unreadable file falls through to the download.
    if (kept.is_object() && kept.value("version", "") == update->version && bytes &&
        !verify_update_signature(*bytes.value, update->signature, public_key_)) {
      std::lock_guard lock(mutex_);
      staged_ = true;
      return std::nullopt;
    }
  }
  Result<std::string> bytes = http_get(update->url, kPackageLimit, kPackageTimeoutSeconds);
  if (!bytes) return bytes.error;
  // Nothing is written to the staging folder until the signature matches.
  if (Status bad = verify_update_signature(*bytes.value, update->signature, public_key_)) return bad;
  std::error_code ec;
  files::create_directories(options_.staging_dir, ec);
  if (ec) return ec.message();
  json record = {{"signature", update->signature}, {"version", update->version}};
  // The package goes first, so the new record appears only once its package is complete. If the
  // second write fails, the update is not marked staged.
  if (Status e = write_file_atomically(staged_package(), *bytes.value, 0600)) return e;
  if (Status e = write_file_atomically(staged_record(), record.dump(), 0600)) return e;
  std::lock_guard lock(mutex_);
  staged_ = true;
  return std::nullopt;
}

Status Updater::install() {
  std::optional<OfferedUpdate> update;
  {
    std::lock_guard lock(mutex_);
    if (!pending_ || !staged_) return std::string("no downloaded update is ready to install");
    // Copied so that the lock is not held during the slow file work below. The copy's signature
    // also decides whether the staged file belongs to the current offer.
    update = pending_;
  }
  // The staged file is read and checked again: it sat in a user folder since its download.
  Result<std::string> bytes = read_file(staged_package());
  if (!bytes) return bytes.error;
  if (Status bad = verify_update_signature(*bytes.value, update->signature, public_key_)) return bad;
  if (Status e = replace_program_file(options_.program, *bytes.value)) return e;
  std::error_code ec;
  // Errors are ignored here, as the new program is already in place.
  files::remove(staged_package(), ec);
  files::remove(staged_record(), ec);
  std::lock_guard lock(mutex_);
  pending_.reset();
  staged_ = false;
  return std::nullopt;
}

namespace {

// The page's commands: check, download (and download_and_install, which here stages the verified update
// too: installing waits for `install`), install ({relaunch: true} starts the new program and closes every
// window). Each waits on the network or on large files, so it runs on a thread of its own, not on the pool.
class UpdaterPlugin final : public Plugin {
 public:
  explicit UpdaterPlugin(UpdaterOptions options) : options_(std::move(options)) {}
  std::string_view name() const override { return "updater"; }

  void start(const AppHandle& app, const json& settings) override {
    std::string feed, key;
    if (settings.is_object()) {
      // Only the first endpoint is used. The conditional yields a json value of its own, and
      // binding it to the reference keeps it alive for the rest of the block.
      const json& endpoints = settings.contains("endpoints") ? settings["endpoints"] : json();
      if (endpoints.is_array() && !endpoints.empty() && endpoints[0].is_string()) feed = endpoints[0].get<std::string>();
      if (settings.contains("pubkey") && settings["pubkey"].is_string()) key = settings["pubkey"].get<std::string>();
    }
    UpdaterOptions options = options_;
    if (options.program.empty()) {
      std::error_code ec;
      // Resolved at start and kept, because after install() has renamed a new file over the
      // running one, this link would no longer give the plain path. Both the replacement and the
      // relaunch use the stored path.
      options.program = files::read_symlink("/proc/self/exe", ec);
    }
    if (options.staging_dir.empty())
      options.staging_dir = files::path(g_get_user_cache_dir()) / app.identifier() / "update";
    updater_ = std::make_shared<Updater>(std::move(options), std::move(feed), std::move(key));
  }

  bool handle(std::string_view command, CommandRequest& request) override {
    if (command != "check" && command != "download" && command != "download_and_install" && command != "install")
      return false;
    std::shared_ptr<Updater> updater = updater_;
    if (!updater) {
      request.responder.reject("the updater has not started");
      return true;
    }
    bool relaunch = command == "install" && request.args.is_object() && request.args.value("relaunch", false);
    // The job may outlive this call, so it owns the request, a reference to the updater and a copy
    // of the command name. Moving the request comes last because relaunch is read from its
    // arguments.
    auto shared = std::make_shared<CommandRequest>(std::move(request));
    std::string cmd(command);
    shared->app.spawn_blocking([updater, shared, cmd, relaunch] {
      if (cmd == "check") {
        auto offered = updater->check();
        if (!offered) return shared->responder.reject(offered.error);
        if (!*offered.value) return shared->responder.resolve(nullptr);
        const OfferedUpdate& u = **offered.value;
        return shared->responder.resolve(json{{"version", u.version}, {"body", u.notes}, {"date", u.date}});
      }
      Status error = cmd == "install" ? updater->install() : updater->download();
      if (error) return shared->responder.reject(*error);
      // Reached with relaunch set only after a successful install. A failed launch is not
      // reported, and the command still resolves.
      if (relaunch) relaunch_program(shared->app, updater->options());
      shared->responder.resolve(nullptr);
    });
    return true;
  }

 private:
  static void relaunch_program(const AppHandle& app, const UpdaterOptions& options) {
    std::vector<std::string> args{options.program.string()};
    args.insert(args.end(), options.relaunch_args.begin(), options.relaunch_args.end());
    std::vector<char*> argv;
    // These pointers refer into the strings of args, so args must be complete before the loop and
    // stay unchanged until the spawn. The closing null marks the end of the list for GLib.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error)) {
      g_clear_error(&error);
      return;  // the update is installed; the next start runs it
    }
    // Windows are closed only after the new process has started, so a failed launch leaves the
    // user with the running program.
    for (const std::string& label : app.window_labels()) app.close_window(label);
  }

  UpdaterOptions options_;
  std::shared_ptr<Updater> updater_;
};

}  // namespace

std::unique_ptr<Plugin> updater(UpdaterOptions options) { return std::make_unique<UpdaterPlugin>(std::move(options)); }

}  // namespace tw::shell::plugins
