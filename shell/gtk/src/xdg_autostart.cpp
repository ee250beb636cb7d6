/*
 * Turns start at login on and off by writing or removing a desktop entry in the user's autostart
 * folder. Every call derives the path from the application name and rejects names that could lead
 * outside that folder. enable writes an entry, made by autostart_entry, that runs this executable
 * with the stored arguments. disable removes the entry, and is_enabled checks that a regular file
 * is there.
 */
#include "xdg_autostart.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>

#include "desktop_entry.hpp"
#include "glib_owned.hpp"

namespace shell::gtk {

namespace {

Result<std::string> this_executable() {
  GErrorPtr error;
  // The /proc/self/exe link names the running binary. On failure error is set and path is null.
  GCharPtr path(g_file_read_link("/proc/self/exe", out_param(error)));
  if (!path)
    return fail(std::string("cannot find this executable: ") + error->message);
  // Rejected because the desktop entry it goes into is UTF-8 text.
  if (!g_utf8_validate(path.get(), -1, nullptr))
    return fail("this executable's path is not UTF-8");
  return std::string(path.get());
}

} // namespace

XdgAutostart::XdgAutostart(std::string app_name, std::vector<std::string> args)
    : app_name_(std::move(app_name)), args_(std::move(args)) {}

Result<std::string> XdgAutostart::entry_path() const {
  // The name becomes a file name: nothing that could lead elsewhere.
  if (app_name_.empty() || app_name_ == "." || app_name_ == ".." ||
      app_name_.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
    return fail("unusable application name for start at login: \"" + app_name_ + "\"");
  // With a config folder of ~/.config and the name "notes", this gives
  // ~/.config/autostart/notes.desktop.
  GCharPtr path(g_build_filename(g_get_user_config_dir(), "autostart",
                                 (app_name_ + ".desktop").c_str(), nullptr));
  return std::string(path.get());
}

Result<bool> XdgAutostart::is_enabled() {
  auto path = entry_path();
  if (!path)
    return std::unexpected(path.error());
  return g_file_test(path->c_str(), G_FILE_TEST_IS_REGULAR) != FALSE;
}

Result<void> XdgAutostart::enable() {
  auto path = entry_path();
  if (!path)
    return std::unexpected(path.error());
  auto program = this_executable();
  if (!program)
    return std::unexpected(program.error());
  GCharPtr folder(g_path_get_dirname(path->c_str()));
  // Creates the autostart folder and any missing parents as owner-only. Folders that already exist
  // keep their mode.
  if (g_mkdir_with_parents(folder.get(), 0700) != 0)
    return fail(std::string("cannot create ") + folder.get() + ": " + std::strerror(errno));
  const std::string entry = autostart_entry(app_name_, *program, args_);
  GErrorPtr error;
  const bool written =
      g_file_set_contents_full(path->c_str(), entry.data(), static_cast<gssize>(entry.size()),
                               G_FILE_SET_CONTENTS_CONSISTENT, 0644, out_param(error)) != FALSE;
  if (!written)
    return fail("cannot write " + *path + ": " + error->message);
  return {};
}

Result<void> XdgAutostart::disable() {
  auto path = entry_path();
  if (!path)
    return std::unexpected(path.error());
  // A missing entry counts as already disabled, so disabling twice succeeds.
  if (g_remove(path->c_str()) != 0 && errno != ENOENT)
    return fail("cannot remove " + *path + ": " + std::strerror(errno));
  return {};
}

} // namespace shell::gtk
