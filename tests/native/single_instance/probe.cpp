// A small program with the single-instance plugin on the headless backend:
//   single_instance_probe IDENTIFIER [ARG...]
// Prints "ready" once its loop runs; on a second launch prints one JSON line
// {"cwd": ..., "args": [...]} and exits with status 0. A second probe with
// the same identifier hands over and exits 0 during its build.
#include <cstdio>
#include <iostream>
#include <memory>

#include "shell/app.hpp"
#include "shell/headless/platform.hpp"
#include "shell/plugins/single_instance.hpp"
#include "test_context.hpp"

int main(int argc, char **argv) {
  if (argc < 2) {
    std::cerr << "usage: single_instance_probe IDENTIFIER [ARG...]\n";
    return 2;
  }

  shell::Builder builder(std::make_shared<shell::headless::HeadlessPlatform>());
  builder.plugin(shell::plugins::single_instance(
      [](const shell::AppHandle &app, std::vector<std::string> args, std::string cwd) {
        std::cout << shell::Json{{"cwd", cwd}, {"args", args}}.dump() << std::endl;
        app.exit(0);
      }));
  auto app = builder.build(rvt_test::context_for(argv[1]));
  if (!app) {
    std::cerr << app.error().message << '\n';
    return 1;
  }
  return app->run([](const shell::AppHandle &, shell::RunEvent &event) {
    if (event.kind() == shell::RunEvent::Kind::Ready)
      std::cout << "ready" << std::endl;
  });
}
