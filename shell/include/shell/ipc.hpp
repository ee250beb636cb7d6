#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/error.hpp"
#include "shell/json.hpp"

namespace shell {

class AppHandle;

// One-shot answer channel of a page's invoke. Copies share the channel; the
// first resolve() or reject() wins and later ones are ignored.
class Reply {
public:
  using Sink = std::function<void(bool ok, Json value)>;
  explicit Reply(Sink sink);

  void resolve(Json value) const;
  void reject(Json value) const;
  [[nodiscard]] bool answered() const;

private:
  struct Channel;
  std::shared_ptr<Channel> channel_;
};

using Bytes = std::vector<std::uint8_t>;

// A command invoked by a page.
struct Invocation {
  std::string command;
  std::variant<Json, Bytes> payload; // JSON arguments, or a raw bytes body
  std::string window_label;          // the calling window
  Reply reply;
};

// Reads argument `key` of `inv` as the framework does, with its rejection
// texts: "invalid args `KEY` for command `NAME`: <reason>".
[[nodiscard]] Result<Json> arg_value(const Invocation &inv, std::string_view key);
[[nodiscard]] Result<bool> arg_bool(const Invocation &inv, std::string_view key);
[[nodiscard]] Result<std::string> arg_string(const Invocation &inv, std::string_view key);

// The JSON reader's description of a value, as used in "invalid type: ..."
// (for example `boolean \`true\``, `integer \`1\``, `string "x"`, `map`).
[[nodiscard]] std::string describe_json(const Json &value);

// The application's command handler: returns false when it does not know
// the command (the invocation is then untouched and the framework rejects it
// with "Command NAME not found"); otherwise it answers through inv.reply.
using CommandHandler = std::function<bool(const AppHandle &app, Invocation &inv)>;

} // namespace shell
