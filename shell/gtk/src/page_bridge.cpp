#include "page_bridge.hpp"

#include <memory>

#include "page_call.hpp"
#include "signal.hpp"
#include "web_context.hpp"

namespace shell::gtk {

namespace {

constexpr const char *handler_name = "shell";

// Only the application's own pages get the page API.
constexpr const char *local_pages[] = {"app://localhost/*", nullptr};

std::string to_text(const Json &value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

using UserScriptPtr = Owned<WebKitUserScript, webkit_user_script_unref>;
using ScriptReplyPtr = Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

// One pending answer: the page's promise and the script context to build
// the answer in.
class PendingReply {
public:
  PendingReply(WebKitScriptMessageReply *reply, JSCContext *context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(retain(context)) {}

  // Shared by the command's callbacks, which may end on any thread; deleted
  // on the main thread, as WebKit objects must be released there.
  static std::shared_ptr<PendingReply> share(WebKitScriptMessageReply *reply, JSCContext *context) {
    return {new PendingReply(reply, context), [](PendingReply *pending) {
              g_main_context_invoke(
                  nullptr,
                  [](gpointer data) -> gboolean {
                    delete static_cast<PendingReply *>(data);
                    return G_SOURCE_REMOVE;
                  },
                  pending);
            }};
  }

  // Main thread. The page always gets {ok, value}, so that a rejection keeps
  // the command's own error value; as JSON text, which the page parses
  // faster than the web view converts values.
  void answer(bool ok, const Json &value) {
    if (answered_)
      return;
    answered_ = true;
    const std::string text = to_text(Json{{"ok", ok}, {"value", value}});
    const auto result = adopt(jsc_value_new_string(context_.get(), text.c_str()));
    webkit_script_message_reply_return_value(reply_.get(), result.get());
  }

private:
  ScriptReplyPtr reply_;
  GObjectPtr<JSCContext> context_;
  bool answered_ = false;
};

} // namespace

PageBridge::PageBridge(std::string label, WebviewHost &host)
    : label_(std::move(label)), host_(host), content_(adopt(webkit_user_content_manager_new())) {
  // Connected before the handler is registered, as WebKit asks.
  connect_signal<&PageBridge::on_message>(content_.get(),
                                          "script-message-with-reply-received::shell", this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(),
                                                                         handler_name, nullptr);
  const std::string_view script = host_.page_api_script();
  if (!script.empty()) {
    const std::string source(script);
    const UserScriptPtr user_script(
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, local_pages, nullptr));
    webkit_user_content_manager_add_script(content_.get(), user_script.get());
  }
}

PageBridge::~PageBridge() {
  g_signal_handlers_disconnect_by_data(content_.get(), this);
  webkit_user_content_manager_unregister_script_message_handler(content_.get(), handler_name);
}

gboolean PageBridge::on_message(WebKitUserContentManager * /*manager*/, JSCValue *value,
                                WebKitScriptMessageReply *reply) {
  auto pending = PendingReply::share(reply, jsc_value_get_context(value));

  GCharPtr text(jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr);
  Json message = text ? Json::parse(text.get(), nullptr, false) : Json(Json::value_t::discarded);
  if (!message.is_object()) {
    pending->answer(false, "invalid invoke message: not the JSON text of an object");
    return TRUE;
  }
  // The label is this view's; whether the page is local is asked now, at the
  // message, so that a page that navigated away gets nothing.
  const char *uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  const bool local = uri && WebContext::is_local(uri);
  host_.on_invoke(label_, local, message,
                  [pending](bool ok, Json result) { pending->answer(ok, result); });
  return TRUE;
}

Result<void> PageBridge::deliver_event(std::string_view name, const Json &payload) {
  if (!view_)
    return fail("the web view is gone");
  if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr))
    return fail("the event name is not UTF-8");
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  const std::string event(name);
  g_variant_dict_insert(&arguments, "name", "s", event.c_str());
  g_variant_dict_insert(&arguments, "payload", "s", to_text(payload).c_str());
  // The payload travels as a string argument, never as script text.
  call_page_function(
      view_,
      "if (window.__shellDeliverEvent) window.__shellDeliverEvent(name, JSON.parse(payload));",
      g_variant_dict_end(&arguments));
  return {};
}

} // namespace shell::gtk
