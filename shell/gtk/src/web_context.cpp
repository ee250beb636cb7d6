#include "web_context.hpp"

#include <malloc.h>

#include <algorithm>
#include <utility>

#include "signal.hpp"

namespace shell::gtk {

namespace {

constexpr std::string_view local_origin = "app://localhost";
constexpr const char *host_key = "shell-webview-host";
// How long after the first pages are in the start-up's last requests are
// taken to be done.
constexpr guint settle_seconds = 10;

WebKitHardwareAccelerationPolicy policy_for(Acceleration acceleration) {
  switch (acceleration) {
  case Acceleration::Default:
    return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
  case Acceleration::Never:
    break;
  }
  return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
}

void fail_request(WebKitURISchemeRequest *request) {
  GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page"));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

} // namespace

WebContext::WebContext(Acceleration acceleration)
    : acceleration_(acceleration), context_(adopt(webkit_web_context_new())) {
  // Every page comes from the app scheme, so caching buys nothing; and with
  // the browser cache model the network process keeps the bytes of an
  // endless media stream, growing at the stream's own rate for as long as it
  // plays.
  webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context_.get(), "app", &WebContext::serve_request, this,
                                         nullptr);
}

WebContext::~WebContext() {
  if (trim_timer_)
    g_source_remove(trim_timer_);
  for (WebKitWebView *view : views_)
    g_signal_handlers_disconnect_by_data(view, this);
}

std::string WebContext::page_url(std::string_view page) {
  while (page.starts_with('/'))
    page.remove_prefix(1);
  std::string url(local_origin);
  url += '/';
  url += page;
  return url;
}

bool WebContext::is_local(std::string_view uri) {
  return uri.starts_with(local_origin) && uri.size() > local_origin.size() &&
         uri[local_origin.size()] == '/';
}

WebKitWebView *WebContext::create_view(WebKitUserContentManager *content, WebviewHost &host,
                                       bool autoplay) {
  auto settings = adopt(webkit_settings_new());
  webkit_settings_set_hardware_acceleration_policy(settings.get(), policy_for(acceleration_));
  auto policies = adopt(webkit_website_policies_new_with_policies(
      "autoplay", autoplay ? WEBKIT_AUTOPLAY_ALLOW : WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND, nullptr));

  // A related view shares the first one's web process; giving it its own
  // content manager and settings keeps each page's messages apart.
  GObject *object = nullptr;
  if (views_.empty())
    object = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                   "user-content-manager", content, "settings", settings.get(),
                                   "website-policies", policies.get(), nullptr));
  else
    object = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", views_.front(),
                                   "user-content-manager", content, "settings", settings.get(),
                                   "website-policies", policies.get(), nullptr));
  auto *view = WEBKIT_WEB_VIEW(object);
  g_object_set_data(object, host_key, &host);
  views_.push_back(view);
  connect_signal<&WebContext::forget_view>(view, "destroy", this);
  if (!trimmed_) {
    loading_.push_back(view);
    connect_signal<&WebContext::on_load_changed>(view, "load-changed", this);
  }
  return view;
}

void WebContext::renew_transparency(WebKitWebView *view) const {
  const WebKitHardwareAccelerationPolicy policy = policy_for(acceleration_);
  if (policy != WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER)
    return;
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  // The frames are waited for in a script world of our own; a hidden page
  // draws none, and goes back when it is shown.
  webkit_web_view_call_async_javascript_function(
      view,
      "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));", -1,
      nullptr, "shell-drawing", nullptr, nullptr, &WebContext::on_renewed, GINT_TO_POINTER(policy));
}

void WebContext::on_renewed(GObject *view, GAsyncResult *result, gpointer policy) {
  // Only the waiting mattered: the value and any error are dropped.
  GErrorPtr error;
  [[maybe_unused]] const auto value = adopt(webkit_web_view_call_async_javascript_function_finish(
      WEBKIT_WEB_VIEW(view), result, out_param(error)));
  webkit_settings_set_hardware_acceleration_policy(
      webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
      static_cast<WebKitHardwareAccelerationPolicy>(GPOINTER_TO_INT(policy)));
}

void WebContext::on_load_changed(WebKitWebView *view, WebKitLoadEvent event) {
  if (event == WEBKIT_LOAD_FINISHED)
    first_load_done(view);
}

void WebContext::first_load_done(WebKitWebView *view) {
  // Later loads of a view (a reload) no longer count.
  if (std::erase(loading_, view) == 0 || !loading_.empty() || trimmed_)
    return;
  // Start-up (GTK, WebKit, the pages' assets, their first requests) leaves
  // much freed memory in the heap that malloc keeps for later; handing it
  // back once, when start-up has settled after the first pages are in, makes
  // the resting process about 3 MiB smaller.
  trimmed_ = true;
  trim_timer_ = g_timeout_add_seconds(
      settle_seconds,
      [](gpointer self) -> gboolean {
        static_cast<WebContext *>(self)->trim_timer_ = 0;
        malloc_trim(0);
        return G_SOURCE_REMOVE;
      },
      this);
}

void WebContext::forget_view(WebKitWebView *view) {
  std::erase(loading_, view);
  std::erase(views_, view);
  g_signal_handlers_disconnect_by_data(view, this);
  g_object_set_data(G_OBJECT(view), host_key, nullptr);
}

void WebContext::serve_request(WebKitURISchemeRequest *request, gpointer /*self*/) {
  WebKitWebView *view = webkit_uri_scheme_request_get_web_view(request);
  auto *host =
      view ? static_cast<WebviewHost *>(g_object_get_data(G_OBJECT(view), host_key)) : nullptr;
  const char *uri = webkit_uri_scheme_request_get_uri(request);
  if (!host || !uri || !is_local(uri)) {
    fail_request(request);
    return;
  }
  auto asset = host->serve(webkit_uri_scheme_request_get_path(request));
  if (!asset) {
    fail_request(request);
    return;
  }

  auto *body = new std::vector<std::uint8_t>(std::move(asset->body));
  const GBytesPtr bytes(g_bytes_new_with_free_func(
      body->data(), body->size(),
      [](gpointer data) { delete static_cast<std::vector<std::uint8_t> *>(data); }, body));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  const auto length = static_cast<gint64>(g_bytes_get_size(bytes.get()));

  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), asset->mime_type.c_str());
  SoupMessageHeaders *headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (asset->content_security_policy)
    soup_message_headers_append(headers, "Content-Security-Policy",
                                asset->content_security_policy->c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers); // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

} // namespace shell::gtk
