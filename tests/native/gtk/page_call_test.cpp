// A fire-and-forget call into a page lets go of its arguments once WebKit is
// done with them, so that an event's payload does not stay in memory for good.

#include <gtest/gtest.h>

#include <webkit2/webkit2.h>

#include <string>

#include "page_call.hpp"

namespace {

// Runs the default main context until `done` or five seconds have passed.
template <class Done> bool spin_until(Done done) {
  const gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < deadline)
    if (!g_main_context_iteration(nullptr, FALSE))
      g_usleep(1000);
  return done();
}

// The serialised bytes of an a{sv} that say when they are freed.
struct Watched {
  std::string data;
  bool freed = false;
};

GVariant *watched_arguments(Watched &watched) {
  GVariantDict dict;
  g_variant_dict_init(&dict, nullptr);
  g_variant_dict_insert(&dict, "payload", "s", std::string(10'000, 'x').c_str());
  GVariant *built = g_variant_ref_sink(g_variant_dict_end(&dict));
  watched.data.assign(static_cast<const char *>(g_variant_get_data(built)),
                      g_variant_get_size(built));
  g_variant_unref(built);
  GBytes *bytes = g_bytes_new_with_free_func(
      watched.data.data(), watched.data.size(),
      [](gpointer note) { static_cast<Watched *>(note)->freed = true; }, &watched);
  GVariant *arguments = g_variant_new_from_bytes(G_VARIANT_TYPE_VARDICT, bytes, TRUE);
  g_bytes_unref(bytes);
  return arguments; // floating
}

class PageCall : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    window = gtk_offscreen_window_new();
    view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView *, WebKitLoadEvent event, gpointer loaded) {
                       if (event == WEBKIT_LOAD_FINISHED)
                         *static_cast<bool *>(loaded) = true;
                     }),
                     &loaded);
    webkit_web_view_load_html(view, "<p>page</p>", "about:blank");
    ASSERT_TRUE(spin_until([&] { return loaded; }));
  }
  void TearDown() override {
    if (window)
      gtk_widget_destroy(window);
  }

  // Returns once the page has run every call made before: calls run in order.
  void wait_for_earlier_calls() const {
    bool answered = false;
    webkit_web_view_call_async_javascript_function(
        view, "return 0;", -1, nullptr, nullptr, nullptr, nullptr,
        +[](GObject *source, GAsyncResult *result, gpointer answered) {
          if (JSCValue *value = webkit_web_view_call_async_javascript_function_finish(
                  WEBKIT_WEB_VIEW(source), result, nullptr))
            g_object_unref(value);
          *static_cast<bool *>(answered) = true;
        },
        &answered);
    ASSERT_TRUE(spin_until([&] { return answered; }));
  }

  GtkWidget *window = nullptr;
  WebKitWebView *view = nullptr;
  bool loaded = false;
};

TEST_F(PageCall, ReleasesFloatingArgumentsOnceTheCallIsMade) {
  Watched watched;
  shell::gtk::call_page_function(view, "return payload.length;", watched_arguments(watched));
  EXPECT_TRUE(spin_until([&] { return watched.freed; }))
      << "the arguments of a call without a callback were never released";
}

TEST_F(PageCall, LeavesArgumentsThatTheCallerOwnsToTheCaller) {
  Watched watched;
  GVariant *owned = g_variant_ref_sink(watched_arguments(watched));
  shell::gtk::call_page_function(view, "return payload.length;", owned);
  wait_for_earlier_calls();
  EXPECT_FALSE(watched.freed);
  EXPECT_EQ(g_variant_n_children(owned), 1u);
  g_variant_unref(owned);
  EXPECT_TRUE(watched.freed);
}

} // namespace
