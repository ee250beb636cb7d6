// settings_probe URL-OR-KEY...: what the compiled-in context makes of the
// station settings, as one JSON object: for each argument that begins with
// "/" the embedded file's text under "assets", for each other one whether the
// HTTP scope admits it under "scope".
#include <iostream>
#include <string>

#include "app_context.hpp"
#include "shell/json.hpp"

int main(int argc, char **argv) {
  const auto context =
      radio_velmora_tray::build_app_context(radio_velmora_tray::make_web_asset_table());
  shell::Json out{{"assets", shell::Json::object()}, {"scope", shell::Json::object()}};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("/")) {
      const auto bytes = context.assets.get(arg);
      out["assets"][arg] = bytes ? std::string(bytes->begin(), bytes->end()) : "";
    } else {
      const auto &scope = context.capabilities.http_scope;
      out["scope"][arg] = scope && scope->allows(arg);
    }
  }
  std::cout << out.dump() << '\n';
  return 0;
}
