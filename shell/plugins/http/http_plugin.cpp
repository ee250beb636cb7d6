// The pages' HTTP client: "plugin:http|fetch" makes a request (after the URL
// scope check, before any traffic), "fetch_send" sends it and answers the
// response head, "fetch_read_body" hands out the body piece by piece, and
// "fetch_cancel" / "fetch_cancel_body" stop a request or its body.

#include <glib.h>

#include <memory>
#include <optional>
#include <string>

#include "glib_owned.hpp"
#include "request_config.hpp"
#include "shell/app.hpp"
#include "shell/plugins/http.hpp"
#include "soup_client.hpp"

namespace shell::plugins {

namespace {

constexpr std::string_view prefix = "plugin:http|";

// The cookie jar lives in the user's data folder, in the application's own
// subfolder, which only the user may enter.
std::optional<std::string> cookie_file(const Identity &identity) {
  if (identity.identifier.empty() || identity.identifier.find('/') != std::string::npos)
    return std::nullopt;
  const GCharPtr folder(
      g_build_filename(g_get_user_data_dir(), identity.identifier.c_str(), nullptr));
  if (g_mkdir_with_parents(folder.get(), 0700) != 0)
    return std::nullopt;
  const GCharPtr file(g_build_filename(folder.get(), "cookies.txt", nullptr));
  return std::string(file.get());
}

Result<std::uint64_t> read_rid(const Invocation &inv) {
  auto rid = arg_value(inv, "rid");
  if (!rid)
    return std::unexpected(rid.error());
  if (!rid->is_number_unsigned())
    return fail("invalid args `rid` for command `" + inv.command.substr(prefix.size()) +
                "`: expected a request id");
  return rid->get<std::uint64_t>();
}

class HttpPlugin final : public Plugin {
public:
  [[nodiscard]] std::string_view name() const override { return "http"; }

  Result<void> initialize(AppHandle &app) override {
    client_ = std::make_shared<http::SoupClient>(app.context().capabilities.http_scope,
                                                 cookie_file(app.context().identity));
    return {};
  }

  void on_run_event(const AppHandle & /*app*/, const RunEvent &event) override {
    if (event.kind() == RunEvent::Kind::Exit && client_)
      client_->cancel_all();
  }

  bool handle_command(const AppHandle &app, Invocation &inv) override {
    if (!inv.command.starts_with(prefix))
      return false;
    const std::string_view command = std::string_view(inv.command).substr(prefix.size());
    if (command != "fetch" && command != "fetch_send" && command != "fetch_read_body" &&
        command != "fetch_cancel" && command != "fetch_cancel_body")
      return false;
    // libsoup's session belongs to the main thread.
    app.run_on_main_thread([client = client_, inv, command = std::string(command)] {
      if (client)
        run(*client, inv, command);
      else
        inv.reply.reject("the HTTP client is not running");
    });
    return true;
  }

private:
  static void run(http::SoupClient &client, const Invocation &inv, std::string_view command) {
    if (command == "fetch") {
      auto config = arg_value(inv, "clientConfig");
      if (!config) {
        inv.reply.reject(config.error().message);
        return;
      }
      auto request = http::read_request(*config, client.scope());
      if (!request) {
        inv.reply.reject(request.error().message);
        return;
      }
      auto rid = client.create(inv.window_label, *request);
      if (rid)
        inv.reply.resolve(*rid);
      else
        inv.reply.reject(rid.error().message);
      return;
    }
    auto rid = read_rid(inv);
    if (!rid) {
      inv.reply.reject(rid.error().message);
      return;
    }
    if (command == "fetch_send") {
      client.send(inv.window_label, *rid, inv.reply);
    } else if (command == "fetch_read_body") {
      client.read_body(inv.window_label, *rid, inv.reply);
    } else {
      client.cancel(inv.window_label, *rid);
      inv.reply.resolve(nullptr);
    }
  }

  std::shared_ptr<http::SoupClient> client_;
};

} // namespace

std::unique_ptr<Plugin> http() {
  return std::make_unique<HttpPlugin>();
}

} // namespace shell::plugins
