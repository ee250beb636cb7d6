/*
 * Routes a page's invoke message to its handler and makes sure exactly one path answers, through a
 * Reply whose delivery is moved to the main thread. route_invoke checks cmd, refuses remote
 * content and turns args into JSON or raw bytes. It then sends "plugin:" commands through the
 * capability table to the event commands or the named plugin, and all other commands to the app's
 * handler. Exceptions from handlers and commands nobody takes become rejections.
 */
#include "command_router.hpp"
#include "text.hpp"

#include "event_name.hpp"
#include "runtime.hpp"
#include "shell/platform.hpp"

namespace shell::detail {

namespace {

constexpr std::string_view framework_prefix = "plugin:";

// The answer goes back to the page on the main thread, whichever thread
// answers.
Reply reply_on_main(const Runtime &runtime, WebviewHost::ReplySink sink) {
  // The runtime is held weakly, so an answer that arrives after the runtime is gone is dropped.
  return Reply([weak = runtime.self, sink = std::move(sink)](bool ok, Json value) {
    auto runtime = weak.lock();
    if (!runtime)
      return;
    auto deliver = [sink, ok, value = std::move(value)]() mutable { sink(ok, std::move(value)); };
    if (runtime->loop.on_main_thread())
      deliver();
    else
      runtime->loop.post(std::move(deliver));
  });
}

Result<std::variant<Json, Bytes>> read_payload(const Json &message) {
  const auto args = message.find("args");
  // Missing or null args become an empty object, so handlers always get a JSON value.
  if (args == message.end() || args->is_null())
    return Json::object();
  if (args->is_object()) {
    // An object holding bytes_payload_key is read as bytes, whatever else it contains. Each
    // element must be an unsigned integer from 0 to 255, so [1, 256] and [-1] are both rejected.
    if (const auto bytes = args->find(bytes_payload_key); bytes != args->end()) {
      Bytes body;
      if (!bytes->is_array())
        return fail("invalid bytes payload");
      body.reserve(bytes->size());
      for (const auto &byte : *bytes) {
        if (!byte.is_number_unsigned() || byte.get<unsigned>() > 255)
          return fail("invalid bytes payload");
        body.push_back(static_cast<std::uint8_t>(byte.get<unsigned>()));
      }
      return body;
    }
  }
  // Any other args value, arrays and strings included, is passed through as JSON.
  return *args;
}

// "plugin:event|listen" and "plugin:event|unlisten": the page keeps its
// handlers; the shell checks the names and hands out listener ids.
bool handle_event_command(Runtime &runtime, Invocation &inv) {
  const bool listen = inv.command == "plugin:event|listen";
  if (!listen && inv.command != "plugin:event|unlisten")
    return false;
  const auto event = arg_string(inv, "event");
  if (!event) {
    inv.reply.reject(event.error().message);
    return true;
  }
  if (const auto valid = check_event_name(*event); !valid) {
    inv.reply.reject(valid.error().message);
    return true;
  }
  if (listen)
    inv.reply.resolve(runtime.next_listener_id.fetch_add(1));
  else
    inv.reply.resolve(nullptr);
  return true;
}

bool dispatch_framework_command(Runtime &runtime, Invocation &inv) {
  const std::string_view rest = std::string_view(inv.command).substr(framework_prefix.size());
  // Example: "plugin:window|close" gives rest "window|close" and plugin_name "window". Without a
  // '|' the whole rest is the name.
  const std::string_view plugin_name = rest.substr(0, rest.find('|'));
  if (plugin_name == "event")
    return handle_event_command(runtime, inv);
  const AppHandle app = runtime.handle();
  for (const auto &plugin : runtime.plugins)
    if (plugin->name() == plugin_name)
      return plugin->handle_command(app, inv);
  return false;
}

} // namespace

void route_invoke(Runtime &runtime, std::string_view label, bool local, const Json &message,
                  WebviewHost::ReplySink sink) {
  // The Reply is made first so that every early exit below can answer with it.
  Reply reply = reply_on_main(runtime, std::move(sink));
  const auto cmd = message.is_object() ? message.find("cmd") : message.end();
  if (cmd == message.end() || !cmd->is_string()) {
    reply.reject("invalid invoke message: `cmd` must be a string");
    return;
  }
  const std::string command = cmd->get<std::string>();
  // Remote content is rejected for every command, before the payload is parsed or any capability
  // is checked.
  if (!local) {
    reply.reject(cat({"command ", command, " not allowed from remote content"}));
    return;
  }
  auto payload = read_payload(message);
  if (!payload) {
    reply.reject(payload.error().message);
    return;
  }
  Invocation inv{command, std::move(*payload), std::string(label), reply};

  bool handled = false;
  try {
    if (command.starts_with(framework_prefix)) {
      // Only framework commands are checked against the capability table; everything else goes
      // straight to the app's handler.
      if (!runtime.context->capabilities.allows(command, label, local)) {
        reply.reject(cat({"command ", command, " not allowed on window ", label}));
        return;
      }
      handled = dispatch_framework_command(runtime, inv);
    } else if (runtime.command_handler) {
      handled = runtime.command_handler(runtime.handle(), inv);
    }
  } catch (const std::exception &error) {
    // Exceptions stop here: the page gets the message, the loop goes on.
    reply.reject(error.what());
    return;
  }
  // Answers not found both when a handler returns false and when no command handler is set.
  if (!handled)
    reply.reject(cat({"Command ", command, " not found"}));
}

} // namespace shell::detail
