// Benchmarks of the GTK backend; bench/README.md has the commands and the
// figures. Each mode runs in a private desktop session and prints one line
// of results.
//
//   bench_gtk bridge [CALLS]        invoke -> reply round trip through window.shell
//   bench_gtk bridge-peer [CALLS]   the same loop on a bare WebKit message handler
//   bench_gtk start|memory|cpu never|default
//       the program's three pages: time to all running, memory of the process
//       tree at rest, CPU of the tree with the popup shown, playing a stream
//       (RVT_TLS_DIR and bench/gtk/stream_server.py) and scrolling a long title

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app_state.hpp"
#include "commands.hpp"
#include "run.hpp"
#include "setup.hpp"
#include "shell/plugins/autostart.hpp"
#include "shell/plugins/http.hpp"
#include "shell/plugins/opener.hpp"
#include "support/gtk_app.hpp"
#include "support/test_site.hpp"
#include "support/x11_tools.hpp"

namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;
using shell::Json;

// Set during static initialisation, before main runs, so start times count from as near process
// start as this code can see.
const Steady::time_point process_start = Steady::now();

double ms_since(Steady::time_point from, Steady::time_point to = Steady::now()) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// --- The process tree: this process and every process it started. ------

// Helpers that the benchmark starts itself (the stream server), left out.
std::set<int> &outside_the_program() {
  // Their children are left out too, since process_tree never descends past a PID listed here.
  static std::set<int> pids;
  return pids;
}

// The fields of /proc/PID/stat after the command name, from the state on
// (field 3 of the table in proc(5) is the first); none when it is gone.
std::vector<std::string> stat_fields(int pid) {
  // Searching from the last ')' matters because the command name may itself hold spaces or ')';
  // close + 2 skips the ')' and the space after it. A process that has exited gives an empty line
  // and so no fields.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  std::vector<std::string> fields;
  if (close == std::string::npos)
    return fields;
  std::istringstream rest(line.substr(close + 2));
  for (std::string field; rest >> field;)
    fields.push_back(field);
  return fields;
}

// Maps each parent PID (fields[1]) to its children in one pass over /proc, where names that are
// not numbers give 0 and are skipped, then walks breadth first from this process, appending
// children so the loop reaches grandchildren in turn.
std::vector<int> process_tree() {
  std::map<int, std::vector<int>> children;
  if (DIR *proc = opendir("/proc")) {
    while (dirent *entry = readdir(proc)) {
      const int pid = std::atoi(entry->d_name);
      const auto fields = pid > 0 ? stat_fields(pid) : std::vector<std::string>{};
      if (fields.size() > 1)
        children[std::atoi(fields[1].c_str())].push_back(pid);
    }
    closedir(proc);
  }
  std::vector<int> tree{getpid()};
  for (std::size_t i = 0; i < tree.size(); ++i)
    for (const int child : children[tree[i]])
      if (!outside_the_program().contains(child))
        tree.push_back(child);
  return tree;
}

struct Memory {
  double pss_mib = 0;
  double anon_mib = 0;
  std::size_t processes = 0;
};

// smaps_rollup gives Pss and Pss_Anon in kB, each divided by 1024, so 51200 kB adds 50 MiB. Every
// other line, the header included, is skipped after its first word. A process counts only when one
// of the two keys was read, so one that vanished or could not be read adds nothing.
Memory tree_memory() {
  Memory memory;
  for (const int pid : process_tree()) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    double kib = 0;
    std::string unit;
    bool counted = false;
    while (rollup >> key) {
      if (key == "Pss:" || key == "Pss_Anon:") {
        rollup >> kib >> unit;
        (key == "Pss:" ? memory.pss_mib : memory.anon_mib) += kib / 1024;
        counted = true;
      } else {
        rollup.ignore(1 << 16, '\n');
      }
    }
    memory.processes += counted;
  }
  return memory;
}

// fields[0] is proc(5) field 3, so indexes 11 and 12 are fields 14 and 15, user and system time in
// clock ticks; 250 ticks at 100 per second give 2.5 s.
double tree_cpu_seconds() {
  double ticks = 0;
  for (const int pid : process_tree())
    if (const auto fields = stat_fields(pid); fields.size() > 12)
      ticks += std::atof(fields[11].c_str()) + std::atof(fields[12].c_str()); // utime, stime
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Spread {
  double median;
  double p95;
};

// Sorts its own copy; for 1000 values the median is index 500 and the p95 index 950, and for an
// even count the upper of the two middle values is taken.
Spread spread_of(std::vector<double> values) {
  std::ranges::sort(values);
  return {values[values.size() / 2], values[values.size() * 95 / 100]};
}

// The gaps between consecutive arrivals: one full round trip each (the reply
// back into the page and the page's next message).
std::vector<double> gaps_us(const std::vector<Steady::time_point> &arrivals) {
  // N arrivals give N - 1 gaps, which is why each bench asks for one call more than it reports:
  // 1001 messages, 1000 round trips.
  std::vector<double> gaps;
  for (std::size_t i = 1; i < arrivals.size(); ++i)
    gaps.push_back(
        std::chrono::duration<double, std::micro>(arrivals[i] - arrivals[i - 1]).count());
  return gaps;
}

// --- bridge: window.shell.invoke through the shell ------------------------

int bench_bridge(int calls) {
  const gtk_test::TestSite site(BENCH_PAGES);
  gtk_test::PageReports reports;
  std::vector<Steady::time_point> arrivals;
  gtk_test::GtkTestApp test_app(site.context());
  // Records when each ping arrives and answers it with null at once, so a gap spans the reply's
  // way back and the page's next message; any other command returns false.
  test_app.commands = [&](const shell::AppHandle &, shell::Invocation &inv) {
    if (inv.command != "ping")
      return false;
    arrivals.push_back(Steady::now()); // the main thread
    inv.reply.resolve(nullptr);
    return true;
  };
  // The test page goes into a hidden window labelled main, the label the events below are sent to.
  test_app.setup = [](shell::App &app) -> shell::Result<void> {
    auto window =
        shell::WebviewWindowBuilder(app.handle(), "main", "ping.html").visible(false).build();
    if (!window)
      return std::unexpected(window.error());
    return {};
  };
  // The callback waits for the page to report ready, tells it how many pings to send, then waits
  // up to 120 s for its done report.
  gtk_test::run_gtk_app(std::move(test_app), reports, [&](const shell::AppHandle &app) {
    if (!reports.wait_for_kind("main", "ready"))
      return;
    shell::ignore(app.emit_to("main", "go", Json{{"calls", calls + 1}}));
    (void)reports.wait_for_kind("main", "done", 120s);
  });
  // A timeout or a page that stopped early leaves fewer arrivals than expected; no figures are
  // printed then and the bench fails.
  if (arrivals.size() != static_cast<std::size_t>(calls + 1)) {
    std::fprintf(stderr, "only %zu of %d calls arrived\n", arrivals.size(), calls + 1);
    return 1;
  }
  const auto round_trip = spread_of(gaps_us(arrivals));
  std::printf("bridge: %d round trips through window.shell.invoke: median %.0f us, p95 %.0f us\n",
              calls, round_trip.median, round_trip.p95);
  return 0;
}

// --- bridge-peer: a bare WebKit message handler with reply ---------------

struct Peer {
  std::vector<Steady::time_point> arrivals;
  int calls = 0;
  GMainLoop *loop = nullptr;
};

gboolean peer_message(WebKitUserContentManager *, JSCValue *value, WebKitScriptMessageReply *reply,
                      gpointer data) {
  // data is the Peer that bench_bridge_peer keeps on its stack while its loop runs.
  auto &peer = *static_cast<Peer *>(data);
  peer.arrivals.push_back(Steady::now());
  JSCValue *answer = jsc_value_new_null(jsc_value_get_context(value));
  // Answering resolves the page's awaited postMessage, which lets the script send its next
  // message.
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  // Stops the loop once all calls + 1 messages are in; otherwise the 120 s timeout stops it.
  if (static_cast<int>(peer.arrivals.size()) == peer.calls + 1)
    g_main_loop_quit(peer.loop);
  return TRUE;
}

int bench_bridge_peer(int calls) {
  gtk_init(nullptr, nullptr);
  Peer peer{{}, calls, g_main_loop_new(nullptr, FALSE)};
  WebKitUserContentManager *content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::bare", G_CALLBACK(peer_message),
                   &peer);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bare", nullptr);
  // i runs from 0 to calls inclusive, so calls + 1 messages, and each await waits for the reply,
  // so only one message is in flight at a time, as in bench_bridge.
  const std::string loop = "(async () => { for (let i = 0; i <= " + std::to_string(calls) +
                           "; i++) await webkit.messageHandlers.bare.postMessage({i}); })();";
  WebKitUserScript *script =
      webkit_user_script_new(loop.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  WebKitSettings *settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget *view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content,
                                            "settings", settings, nullptr));
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!DOCTYPE html><title>bare</title>",
                            "https://peer.invalid/");
  // Ends the run after 120 s whatever has arrived; the count check below then reports the
  // shortfall.
  g_timeout_add_seconds(
      120,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop *>(loop));
        return FALSE;
      },
      peer.loop);
  g_main_loop_run(peer.loop);
  if (static_cast<int>(peer.arrivals.size()) != calls + 1) {
    std::fprintf(stderr, "only %zu of %d calls arrived\n", peer.arrivals.size(), calls + 1);
    return 1;
  }
  const auto round_trip = spread_of(gaps_us(peer.arrivals));
  std::printf(
      "bridge-peer: %d round trips through a bare WebKit handler: median %.0f us, p95 %.0f us\n",
      calls, round_trip.median, round_trip.p95);
  return 0;
}

// --- the program's pages ------------------------------------------------

// A stream server from bench/gtk/stream_server.py, stopped by PID.
class StreamServer {
public:
  // Without RVT_TLS_DIR, or if the spawn fails, pid_ and port_ stay 0 and port() tells the caller
  // that no server runs. The server's first output, up to 31 bytes, is read as its port number;
  // the read blocks until the server writes.
  explicit StreamServer(const std::string &mp3) {
    const char *tls = std::getenv("RVT_TLS_DIR");
    if (!tls)
      return;
    const std::string folder(tls);
    std::string cert = folder + "/cert.pem", key = folder + "/key.pem",
                script = BENCH_STREAM_SERVER;
    std::string file = mp3;
    // g_spawn takes non-const char pointers, hence the local copies.
    char *argv[] = {script.data(), cert.data(), key.data(), file.data(), nullptr};
    int out = -1;
    GPid pid = 0;
    // GLib does not reap this child, so the destructor's waitpid can collect it after SIGTERM.
    if (!g_spawn_async_with_pipes(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                  nullptr, &pid, nullptr, &out, nullptr, nullptr))
      return;
    pid_ = pid;
    // Keeps the server's memory and CPU out of the tree's figures.
    outside_the_program().insert(pid_);
    char line[32] = {};
    const ssize_t got = read(out, line, sizeof line - 1);
    port_ = got > 0 ? std::atoi(line) : 0;
    close(out);
  }
  ~StreamServer() {
    if (pid_) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Copies are refused because each would signal and wait for the same PID in its destructor.
  StreamServer(const StreamServer &) = delete;
  StreamServer &operator=(const StreamServer &) = delete;
  [[nodiscard]] int port() const { return port_; }

private:
  int pid_ = 0;
  int port_ = 0;
};

// Written by the invoke handler and read by the driver thread, hence the mutex; try_emplace keeps
// only each window's first invocation.
struct PageRun {
  std::mutex mutex;
  std::map<std::string, Steady::time_point> first_invoke; // by window label
  Steady::time_point run_start;
};

int bench_program(const std::string &mode, shell::gtk::Acceleration acceleration) {
  std::optional<StreamServer> stream;
  std::string stream_url;
  if (mode == "cpu") {
    // cpu mode makes a 30 s, 440 Hz stereo tone at 128 kb/s in RVT_TLS_DIR for the stream server
    // to play; if ffmpeg fails, the bench ends with status 1.
    const std::string mp3 =
        std::string(std::getenv("RVT_TLS_DIR") ? std::getenv("RVT_TLS_DIR") : "/nonexistent") +
        "/tone.mp3";
    const std::string make = "ffmpeg -loglevel error -y -f lavfi -i sine=frequency=440:duration=30 "
                             "-ac 2 -ar 44100 -b:a 128k '" +
                             mp3 + "'";
    if (std::system(make.c_str()) != 0)
      return 1;
    stream.emplace(mp3);
    if (!stream->port()) {
      std::fprintf(stderr, "cpu needs tests/support/private-tls.sh bench.test\n");
      return 1;
    }
    stream_url = "https://bench.test:" + std::to_string(stream->port()) + "/stream";
  }

  PageRun run;
  shell::Builder builder(shell::gtk::make_platform({acceleration}));
  builder.plugin(shell::plugins::http())
      .plugin(shell::plugins::opener())
      .plugin(shell::plugins::autostart({shell::plugins::LauncherKind::LaunchAgent, {}, {}}))
      .manage<radio_velmora_tray::AppState>()
      .setup(radio_velmora_tray::setup_app);
  // Each invocation first records its window's first call, the sign that its page runs; in cpu
  // mode get_config is answered with the usual config plus the local stream's URL, and everything
  // else goes to the program's own dispatch.
  builder.invoke_handler([&](const shell::AppHandle &app_handle, shell::Invocation &inv) {
    {
      const std::lock_guard lock(run.mutex);
      run.first_invoke.try_emplace(inv.window_label, Steady::now());
    }
    if (inv.command == "get_config" && !stream_url.empty()) {
      auto config = radio_velmora_tray::get_config();
      config["streamUrl"] = stream_url;
      inv.reply.resolve(config);
      return true;
    }
    return radio_velmora_tray::dispatch_command(app_handle, inv);
  });
  auto app = builder.build(radio_velmora_tray::compiled_in_context());
  if (!app) {
    std::fprintf(stderr, "%s\n", app.error().message.c_str());
    return 1;
  }
  const char *policy = acceleration == shell::gtk::Acceleration::Never ? "never" : "default";
  int status = 0;
  std::thread driver;
  run.run_start = Steady::now();
  // Only the Ready event starts the driver; measuring runs on its own thread so that the sleeps
  // and waits below do not block the loop that serves the pages.
  app->run([&](const shell::AppHandle &app_handle, shell::RunEvent &event) {
    if (event.kind() != shell::RunEvent::Kind::Ready)
      return;
    driver = std::thread([&, app_handle] {
      const bool running = gtk_test::wait_until(
          [&] {
            const std::lock_guard lock(run.mutex);
            // Three labels mean all three pages have invoked at least once.
            return run.first_invoke.size() == 3;
          },
          60s);
      if (!running) {
        std::fprintf(stderr, "the three pages never ran\n");
        status = 1;
      } else if (mode == "start") {
        // A default time point is the clock's epoch, earlier than any reading, so max finds the
        // latest first call; it is printed against process start and against the loop's start.
        Steady::time_point last;
        for (const auto &[label, at] : run.first_invoke)
          last = std::max(last, at);
        std::printf("start (%s): three pages running %.0f ms after process start, %.0f ms after "
                    "the loop started\n",
                    policy, ms_since(process_start, last), ms_since(run.run_start, last));
      } else if (mode == "memory") {
        std::this_thread::sleep_for(10s); // at rest
        const auto memory = tree_memory();
        std::printf("memory (%s): %zu processes, PSS %.0f MiB, anonymous PSS %.0f MiB\n", policy,
                    memory.processes, memory.pss_mib, memory.anon_mib);
      } else {
        // The popup is placed, shown and given a long artist and title, then playback is toggled;
        // the CPU window opens only once AppState reports playing.
        const auto main = *app_handle.get_window("main");
        shell::ignore(main.set_position({200, 100}));
        shell::ignore(main.show());
        const Json metadata{{"artist", "Zespół Testowy Z Bardzo Długą Nazwą"},
                            {"title", "Utwór, którego tytuł nie mieści się w jednym wierszu"},
                            {"displayLine", "Utwór, którego tytuł nie mieści się w jednym wierszu"},
                            {"raw", "x"},
                            {"bitrate", "128"},
                            {"online", true}};
        shell::ignore(app_handle.emit("metadata:update", metadata));
        shell::ignore(app_handle.emit_to("main", "player:toggle", nullptr));
        auto &state = app_handle.state<radio_velmora_tray::AppState>();
        if (!gtk_test::wait_until([&] { return state.is_playing.load(); }, 30s)) {
          std::fprintf(stderr, "the stream never played\n");
          status = 1;
        } else {
          std::this_thread::sleep_for(3s); // settled
          // After the page's own first round, which shows the station.
          shell::ignore(app_handle.emit("metadata:update", metadata));
          std::this_thread::sleep_for(1s);
          // Tree CPU over ten seconds of sleep; used is divided by the time since from, read after
          // the screenshot, so 1.2 s used in 10.0 s would print 12.0 %.
          const double before = tree_cpu_seconds();
          const auto from = Steady::now();
          std::this_thread::sleep_for(10s);
          const double used = tree_cpu_seconds() - before;
          (void)gtk_test::run_tool(
              {"import", "-window", "root",
               std::string(BENCH_SCREENSHOTS) + "/bench-popup-" + policy + ".png"});
          const double seconds = ms_since(from) / 1000;
          const auto memory = tree_memory();
          std::printf("cpu (%s): %.1f %% of one core (%.1f s in %.1f s), popup shown, playing, "
                      "marquee and equaliser moving; then %zu processes, PSS %.0f MiB, "
                      "anonymous PSS %.0f MiB\n",
                      policy, 100 * used / seconds, used, seconds, memory.processes, memory.pss_mib,
                      memory.anon_mib);
        }
      }
      // Ends the app's run loop from the driver in every outcome, so run returns and the join
      // below can happen.
      app_handle.exit(0);
    });
  });
  // The driver writes status, so status is read only after the join.
  if (driver.joinable())
    driver.join();
  return status;
}

} // namespace

int main(int argc, char **argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const std::string option = argc > 2 ? argv[2] : "";
  if (mode == "bridge" || mode == "bridge-peer") {
    // A missing count defaults to 1000 round trips.
    const int calls = option.empty() ? 1000 : std::atoi(option.c_str());
    return mode == "bridge" ? bench_bridge(calls) : bench_bridge_peer(calls);
  }
  if ((mode == "start" || mode == "memory" || mode == "cpu") &&
      (option == "never" || option == "default"))
    return bench_program(mode, option == "never" ? shell::gtk::Acceleration::Never
                                                 : shell::gtk::Acceleration::Default);
  // Any other mode or option prints the usage and exits with status 2.
  std::fprintf(stderr,
               "usage: bench_gtk bridge|bridge-peer [CALLS] | start|memory|cpu never|default\n");
  return 2;
}
