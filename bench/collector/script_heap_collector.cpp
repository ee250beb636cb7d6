// A WebKit web process extension that runs a full, synchronous collection of
// the pages' script heap every RVT_BENCH_COLLECT_SECONDS (default 60), to tell
// whether what a web process gains over time is garbage that the collector
// has not come to yet (bench/README.md). RVT_BENCH_COLLECT chooses what each
// round does:
//   full  a full collection (the default);
//   code  all compiled script code thrown away first, as WebKit does under
//         memory pressure, so that what the compilers keep for live functions
//         goes too;
//   hint  JavaScriptCore's public JSGarbageCollect, which only brings the
//         next collection forward.
// RVT_BENCH_COLLECT_LOG prints the time that each round took.
//
// A web view loads it from the folder given to
// webkit_web_context_set_web_extensions_directory (the floor takes it from
// RVT_BENCH_FLOOR_EXTENSIONS).

#include <JavaScriptCore/JavaScript.h>
#include <dlfcn.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdlib>
#include <string>

// Exported by JavaScriptCore beside JSGarbageCollect, which only asks for a
// collection some time later; declared in none of its installed headers.
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef context);

namespace {

GList *pages = nullptr;  // live pages; every one shares the process's script heap
std::string mode;        // RVT_BENCH_COLLECT
bool log_rounds = false; // RVT_BENCH_COLLECT_LOG

// JavaScriptCore's VM::deleteAllCode and its lock holder, which it exports for
// WebCore only: looked up by name, so that a build without them just skips it.
struct CodeDiscarder {
  using Discard = void (*)(void *vm, int effort);
  using Lock = void (*)(void *holder, void *vm);
  using Unlock = void (*)(void *holder);
  Discard discard = reinterpret_cast<Discard>(
      dlsym(RTLD_DEFAULT, "_ZN3JSC2VM13deleteAllCodeENS_19DeleteAllCodeEffortE"));
  Lock lock = reinterpret_cast<Lock>(dlsym(RTLD_DEFAULT, "_ZN3JSC12JSLockHolderC1EPNS_2VME"));
  Unlock unlock = reinterpret_cast<Unlock>(dlsym(RTLD_DEFAULT, "_ZN3JSC12JSLockHolderD1Ev"));

  bool run(JSContextRef context) const {
    if (!discard || !lock || !unlock)
      return false;
    // A context group is the VM itself; the holder is one reference to it.
    void *vm = const_cast<OpaqueJSContextGroup *>(JSContextGetGroup(context));
    alignas(void *) unsigned char holder[64];
    lock(holder, vm);
    discard(vm, 0); // PreventCollectionAndDeleteAllCode
    unlock(holder);
    return true;
  }
};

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
  static const CodeDiscarder discarder;
  const gint64 started = g_get_monotonic_time();
  if (mode == "hint") {
    JSGarbageCollect(context);
  } else {
    if (mode == "code" && !discarder.run(context))
      g_printerr("script heap collector: this JavaScriptCore cannot throw its code away\n");
    JSSynchronousGarbageCollectForDebugging(context);
  }
  if (log_rounds)
    g_printerr("script heap: %s round in %lld µs\n", mode.c_str(),
               static_cast<long long>(g_get_monotonic_time() - started));
  return G_SOURCE_CONTINUE;
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension *extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  const char *chosen = g_getenv("RVT_BENCH_COLLECT");
  mode = chosen ? chosen : "full";
  log_rounds = g_getenv("RVT_BENCH_COLLECT_LOG") != nullptr;
  const char *seconds = g_getenv("RVT_BENCH_COLLECT_SECONDS");
  const int every = seconds ? std::atoi(seconds) : 0;
  g_timeout_add_seconds(every > 0 ? static_cast<guint>(every) : 60, collect, nullptr);
}
