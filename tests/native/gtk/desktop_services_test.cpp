// Start at login and the opener, as the program reaches them through its
// plugins on the GTK backend, in the test's own XDG folders.

#include <gtest/gtest.h>

#include <gio/gio.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "shell/plugins/autostart.hpp"
#include "shell/plugins/opener.hpp"
#include "support/gtk_app.hpp"
#include "support/test_site.hpp"

namespace gtk_test {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path &path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path &path, const std::string &text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

GtkTestApp app_with(const TestSite &site, std::unique_ptr<shell::Plugin> plugin) {
  GtkTestApp test_app(site.context());
  test_app.plugins.push_back(std::move(plugin));
  return test_app;
}

// Runs `body` with the start-at-login plugin of an app on the GTK backend.
void with_autostart(const TestSite &site,
                    const std::function<void(shell::plugins::AutoLaunchManager &)> &body) {
  PageReports reports;
  run_gtk_app(app_with(site, shell::plugins::autostart(
                                 {shell::plugins::LauncherKind::LaunchAgent, {}, {}})),
              reports, [&](const shell::AppHandle &app) {
                body(app.state<shell::plugins::AutoLaunchManager>());
              });
}

TEST(Autostart, EntryAppearsAndDisappears) {
  const TestSite site(pages_folder());
  with_autostart(site, [&](shell::plugins::AutoLaunchManager &manager) {
    // Named for the application: its product name.
    const fs::path entry = fs::path(g_get_user_config_dir()) / "autostart" / "Shell Test.desktop";

    EXPECT_EQ(value_of(manager.is_enabled()), false);
    ASSERT_TRUE(manager.enable());
    EXPECT_EQ(value_of(manager.is_enabled()), true);
    const std::string text = read_file(entry);
    EXPECT_NE(text.find("\nName=Shell Test\n"), std::string::npos) << text;
    // This executable, by its absolute path, with no arguments.
    const auto self = fs::read_symlink("/proc/self/exe").string();
    EXPECT_NE(text.find("\nExec=" + self + "\n"), std::string::npos) << text;
    // Enabling again rewrites the same entry.
    ASSERT_TRUE(manager.enable());
    EXPECT_EQ(read_file(entry), text);

    ASSERT_TRUE(manager.disable());
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(value_of(manager.is_enabled()), false);
    EXPECT_TRUE(manager.disable()) << "disabling twice is no error";
  });
}

TEST(Autostart, FailuresAreErrorValues) {
  const TestSite site(pages_folder());
  with_autostart(site, [&](shell::plugins::AutoLaunchManager &manager) {
    // A file where the autostart folder should be.
    const fs::path folder = fs::path(g_get_user_config_dir()) / "autostart";
    write_file(folder, "not a folder");
    const auto enabled = manager.enable();
    ASSERT_FALSE(enabled);
    EXPECT_NE(enabled.error().message.find("autostart"), std::string::npos)
        << enabled.error().message;
    EXPECT_EQ(value_of(manager.is_enabled()), false);
  });
  // A name that would lead out of the folder is refused, not followed.
  auto backend = shell::gtk::make_platform()->make_autostart({"../escape", {}}, site.context());
  EXPECT_FALSE(backend->enable());
  EXPECT_FALSE(backend->is_enabled());
  EXPECT_FALSE(fs::exists(fs::path(g_get_user_config_dir()) / "escape.desktop"));
}

// A browser of the test's own, the default for http and https in the
// test's XDG folders: it writes down how many arguments it got, and each.
class FakeBrowser {
public:
  FakeBrowser() {
    const fs::path home = g_get_home_dir();
    script_ = home / "fake-browser";
    record_ = home / "browser-calls";
    write_file(script_,
               "#!/bin/sh\n{ echo \"$#\"; for arg in \"$@\"; do echo \"$arg\"; done; } >> '" +
                   record_.string() + "'\n");
    fs::permissions(script_, fs::perms::owner_all);
    write_file(fs::path(g_get_user_data_dir()) / "applications" / "fake-browser.desktop",
               "[Desktop Entry]\nType=Application\nName=Fake Browser\nExec=" + script_.string() +
                   " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
    write_file(fs::path(g_get_user_config_dir()) / "mimeapps.list",
               "[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\n"
               "x-scheme-handler/https=fake-browser.desktop\n");
  }

  [[nodiscard]] std::string calls() const { return read_file(record_); }

private:
  fs::path script_;
  fs::path record_;
};

TEST(Opener, HandsExactlyOneUrlToTheDefaultBrowser) {
  const TestSite site(pages_folder());
  const FakeBrowser browser;
  PageReports reports;
  run_gtk_app(app_with(site, shell::plugins::opener()), reports, [&](const shell::AppHandle &app) {
    auto &opener = app.state<shell::plugins::Opener>();
    // Shell syntax in the URL stays part of the one argument.
    const std::string url = "https://example.test/search?q=$(touch%20x)&a=';exit;'&b=1+2";
    ASSERT_TRUE(opener.open_url(url));
    EXPECT_TRUE(wait_until([&] { return browser.calls() == "1\n" + url + "\n"; }))
        << browser.calls();

    for (const char *bad : {"not a url", "", "/etc/passwd"})
      EXPECT_FALSE(opener.open_url(bad)) << bad;
    EXPECT_EQ(browser.calls(), "1\n" + url + "\n");
  });
}

} // namespace
} // namespace gtk_test
