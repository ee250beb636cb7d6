#include "x11_tools.hpp"

#include <glib.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>

#include <regex>
#include <sstream>

namespace gtk_test {

Output run_tool(const std::vector<std::string> &argv) {
  std::vector<char *> args;
  for (const auto &arg : argv)
    args.push_back(const_cast<char *>(arg.c_str()));
  args.push_back(nullptr);
  char *out = nullptr;
  int wait_status = 0;
  GError *error = nullptr;
  Output result;
  if (g_spawn_sync(nullptr, args.data(), nullptr,
                   static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                   nullptr, nullptr, &out, nullptr, &wait_status, &error)) {
    result.status = g_spawn_check_wait_status(wait_status, nullptr) ? 0 : 1;
    result.out = out ? out : "";
  } else {
    g_error_free(error);
  }
  g_free(out);
  return result;
}

std::vector<unsigned long> windows_by_title(const std::string &title) {
  const auto found = run_tool({"xdotool", "search", "--name", "^" + title + "$"});
  std::istringstream lines(found.out);
  std::vector<unsigned long> ids;
  for (unsigned long id = 0; found.status == 0 && lines >> id;)
    ids.push_back(id);
  return ids;
}

std::optional<unsigned long> window_by_title(const std::string &title) {
  const auto ids = windows_by_title(title);
  if (ids.empty())
    return std::nullopt;
  return ids.front();
}

std::optional<Geometry> geometry(unsigned long window) {
  const auto info = run_tool({"xwininfo", "-id", std::to_string(window)});
  if (info.status != 0)
    return std::nullopt;
  auto number = [&](const std::string &key) {
    std::smatch match;
    const std::regex pattern(key + R"(:\s+(-?\d+))");
    return std::regex_search(info.out, match, pattern) ? std::stoi(match[1]) : 0;
  };
  return Geometry{number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
                  number("Height"), info.out.find("IsViewable") != std::string::npos};
}

std::string property(unsigned long window, const std::string &name) {
  const auto out = run_tool({"xprop", "-id", std::to_string(window), name});
  if (out.status != 0 || out.out.find("not found") != std::string::npos ||
      out.out.find("no such atom") != std::string::npos)
    return "";
  return out.out;
}

unsigned long active_window() {
  const auto out = run_tool({"xprop", "-root", "_NET_ACTIVE_WINDOW"});
  std::smatch match;
  static const std::regex id(R"(window id # (0x[0-9a-fA-F]+))");
  if (!std::regex_search(out.out, match, id))
    return 0;
  return std::stoul(match[1], nullptr, 16);
}

void move_pointer(int x, int y) {
  // --sync waits for a motion, which never comes when the pointer is there.
  const auto where = run_tool({"xdotool", "getmouselocation", "--shell"}).out;
  if (where.find("X=" + std::to_string(x) + "\n") != std::string::npos &&
      where.find("Y=" + std::to_string(y) + "\n") != std::string::npos)
    return;
  (void)run_tool({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)});
}

void click_at(int x, int y, int button) {
  move_pointer(x, y);
  (void)run_tool({"xdotool", "click", std::to_string(button)});
}

void press_keys(const std::string &keys) {
  (void)run_tool({"xdotool", "key", keys});
}

std::string screenshot_path(const std::string &name) {
  std::filesystem::create_directories(GTK_TEST_SCREENSHOTS);
  return std::string(GTK_TEST_SCREENSHOTS) + "/" + name + ".png";
}

BackgroundTool::BackgroundTool(const std::vector<std::string> &argv) {
  std::vector<char *> args;
  for (const auto &arg : argv)
    args.push_back(const_cast<char *>(arg.c_str()));
  args.push_back(nullptr);
  GPid pid = 0;
  if (g_spawn_async(nullptr, args.data(), nullptr,
                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                    nullptr, nullptr, &pid, nullptr))
    pid_ = pid;
}

BackgroundTool::~BackgroundTool() {
  if (pid_) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

bool screenshot(const std::string &path) {
  return run_tool({"import", "-window", "root", path}).status == 0;
}

std::optional<std::vector<int>> pixel(const std::string &png, int x, int y) {
  const auto out =
      run_tool({"convert", png, "-format",
                "%[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) +
                    "}.r)],%[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) +
                    "}.g)],%[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) + "}.b)]",
                "info:"});
  if (out.status != 0)
    return std::nullopt;
  std::vector<int> rgb(3);
  char comma = 0;
  std::istringstream parts(out.out);
  if (!(parts >> rgb[0] >> comma >> rgb[1] >> comma >> rgb[2]))
    return std::nullopt;
  return rgb;
}

} // namespace gtk_test
