// The floor for the program's start and memory: the least a WebKitGTK program
// does to show what the program shows. Three hidden windows, each with a view
// related to the first (one web process), with its own content manager and
// settings as the program gives them, load a trivial page each from a custom
// scheme. When all three have loaded it prints "loaded" (the benchmark notes
// the time) and then rests until it is stopped.
//
//   webkit_floor [SCRIPT]
//
// With a script file, the first page runs it, to see what a page's own script
// costs the web process over time (bench/e2e/floor_growth.py).
// RVT_BENCH_FLOOR_EXTENSIONS names a folder of web process extensions to load
// (bench/collector/).

#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

namespace {

constexpr int page_count = 3;
constexpr const char page[] = "<!doctype html><html><body><p>floor</p></body></html>";
constexpr const char scripted_page[] =
    "<!doctype html><html><body><p>floor</p><script src=\"script.js\"></script></body></html>";

int loaded = 0;
std::string script; // the first page's script, if any

void finish(WebKitURISchemeRequest *request, const char *data, gsize size, const char *type) {
  GInputStream *stream =
      g_memory_input_stream_new_from_data(data, static_cast<gssize>(size), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size), type);
  g_object_unref(stream);
}

void serve(WebKitURISchemeRequest *request, gpointer) {
  const std::string path = webkit_uri_scheme_request_get_path(request);
  if (!script.empty() && path == "/script.js")
    finish(request, script.data(), script.size(), "text/javascript");
  else if (!script.empty() && path == "/page-0.html")
    finish(request, scripted_page, sizeof scripted_page - 1, "text/html");
  else
    finish(request, page, sizeof page - 1, "text/html");
}

void on_load_changed(WebKitWebView *, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED || ++loaded != page_count)
    return;
  std::puts("loaded");
  std::fflush(stdout);
}

GtkWidget *page_window(WebKitWebContext *context, WebKitWebView *first, int index) {
  WebKitSettings *settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  WebKitWebsitePolicies *policies = webkit_website_policies_new_with_policies(
      "autoplay", index == 0 ? WEBKIT_AUTOPLAY_ALLOW : WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND,
      nullptr);
  WebKitUserContentManager *content = webkit_user_content_manager_new();
  GObject *view = first ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", first,
                                                "user-content-manager", content, "settings",
                                                settings, "website-policies", policies, nullptr))
                        : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                "user-content-manager", content, "settings",
                                                settings, "website-policies", policies, nullptr));
  g_object_unref(settings);
  g_object_unref(policies);
  g_object_unref(content);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));
  gtk_widget_realize(window);
  const std::string uri = "floor://localhost/page-" + std::to_string(index) + ".html";
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri.c_str());
  return window;
}

} // namespace

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  if (argc > 1) {
    gchar *text = nullptr;
    gsize size = 0;
    if (g_file_get_contents(argv[1], &text, &size, nullptr))
      script.assign(text, size);
    g_free(text);
    if (script.empty()) {
      std::fprintf(stderr, "webkit_floor: cannot read the script %s\n", argv[1]);
      return 2;
    }
  }
  WebKitWebContext *context = webkit_web_context_new();
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  if (const char *extensions = g_getenv("RVT_BENCH_FLOOR_EXTENSIONS"))
    webkit_web_context_set_web_extensions_directory(context, extensions);
  webkit_web_context_register_uri_scheme(context, "floor", serve, nullptr, nullptr);
  WebKitWebView *first = nullptr;
  for (int index = 0; index < page_count; ++index) {
    GtkWidget *window = page_window(context, first, index);
    if (!first)
      first = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(window)));
  }
  gtk_main();
  return 0;
}
