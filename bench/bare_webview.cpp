// A bare WebKitGTK window, the floor the desktop program's start-up and memory are held against: one web
// context with a private scheme of its own (secure and CORS-enabled, as the program's is) answering an empty
// page, in a window of the program's size. It paints as the program does (CPU painting without a GPU) and
// writes "bare-trace <ms since 1970> <step>" lines to the standard error stream; it runs until closed.
// bench/desktop-startup.mjs builds and runs it.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>

#include "src/shell/gtk/painting.hpp"

namespace {

void trace(const char* step) {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  std::fprintf(stderr, "bare-trace %.1f %s\n", std::chrono::duration<double, std::milli>(now).count(), step);
}

constexpr char kPage[] = "<!doctype html><html><head><meta charset=\"utf-8\"><title></title></head><body></body></html>";

void on_request(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, nullptr);
  webkit_uri_scheme_request_finish(request, stream, sizeof kPage - 1, "text/html");
  g_object_unref(stream);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_FINISHED) trace("load finished");
}

}  // namespace

int main(int argc, char** argv) {
  trace("main entered");
  tw::shell::gtk::prefer_cpu_painting_without_gpu();
  gtk_init(&argc, &argv);
  trace("display open");

  g_autofree char* data_dir = g_build_filename(g_get_user_data_dir(), "bare-webview", nullptr);
  g_autofree char* cache_dir = g_build_filename(g_get_user_cache_dir(), "bare-webview", nullptr);
  WebKitWebsiteDataManager* data = WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(
      WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr));
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  webkit_web_context_register_uri_scheme(context, "bare", &on_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bare");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bare");

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  g_signal_connect(view, "load-changed", G_CALLBACK(&on_load_changed), nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1600, 1000);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(&gtk_main_quit), nullptr);
  trace("window built, page requested");
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
