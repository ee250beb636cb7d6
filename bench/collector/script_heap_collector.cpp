// A WebKit web process extension that runs a full, synchronous collection of
// the pages' script heap every RVT_BENCH_COLLECT_SECONDS (default 60), to tell
// whether what a web process gains over time is garbage that the collector
// has not come to yet (bench/README.md). RVT_BENCH_COLLECT_LOG prints the time
// that each collection took.
//
// A web view loads it from the folder given to
// webkit_web_context_set_web_extensions_directory (the floor takes it from
// RVT_BENCH_FLOOR_EXTENSIONS).

#include <JavaScriptCore/JavaScript.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdlib>

// Exported by JavaScriptCore beside JSGarbageCollect, which only asks for a
// collection some time later; declared in none of its installed headers.
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef context);

namespace {

GList *pages = nullptr; // live pages; every one shares the process's script heap

void forget_page(gpointer, GObject *page) {
  pages = g_list_remove(pages, page);
}

void on_page_created(WebKitWebExtension *, WebKitWebPage *page, gpointer) {
  pages = g_list_prepend(pages, page);
  g_object_weak_ref(G_OBJECT(page), forget_page, nullptr);
}

gboolean collect(gpointer) {
  if (!pages)
    return G_SOURCE_CONTINUE;
  // The script heap is reached through a page's global context, which only
  // these deprecated calls hand out.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame *frame = webkit_web_page_get_main_frame(WEBKIT_WEB_PAGE(pages->data));
  JSGlobalContextRef context = webkit_frame_get_javascript_global_context(frame);
  G_GNUC_END_IGNORE_DEPRECATIONS
  const gint64 started = g_get_monotonic_time();
  JSSynchronousGarbageCollectForDebugging(context);
  if (g_getenv("RVT_BENCH_COLLECT_LOG"))
    g_printerr("script heap collected in %lld µs\n",
               static_cast<long long>(g_get_monotonic_time() - started));
  return G_SOURCE_CONTINUE;
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension *extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  const char *seconds = g_getenv("RVT_BENCH_COLLECT_SECONDS");
  const int every = seconds ? std::atoi(seconds) : 0;
  g_timeout_add_seconds(every > 0 ? static_cast<guint>(every) : 60, collect, nullptr);
}
