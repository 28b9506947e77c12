/*
 * Gathers the start-up values into one Context and forwards each request's asset lookup or access
 * check to the matching part of it.
 */
#include "config/context.hpp"

namespace tw::config {

Context build_context(AssetTable assets) {
  Context c;
  c.config = build_app_config();
  c.package = build_package_record();
  c.manifests = build_plugin_manifests();
  // Derived from the manifests, so c.manifests must be filled before this call.
  c.access = build_access_table(c.manifests);
  c.assets = assets;
  c.default_window_icon = default_window_icon();
  return c;
}

Context build_context() { return build_context(embedded_assets()); }

AssetResponse serve_asset(const Context& context, std::string_view url) {
  return serve_asset(context.assets, context.config.csp, url);
}

AccessDecision check_access(const Context& context, std::string_view command, const CallSite& caller) {
  return check_access(context.access, command, caller);
}

}  // namespace tw::config
