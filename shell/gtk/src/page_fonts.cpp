#include "page_fonts.hpp"

#include <fontconfig/fontconfig.h>
#include <glib.h>

#include <optional>

#include "glib_owned.hpp"

namespace shell::gtk {
namespace {

constexpr const char *kVariable = "FONTCONFIG_FILE";

// The variable as the program found it, once the program has changed it.
struct Original {
  bool changed = false;
  std::optional<std::string> value; // none: it was not set
};

Original &original() {
  static Original found;
  return found;
}

// Writes `text` to `path` unless the file holds it already (a second launch
// finds the first one's file).
bool write_if_changed(const char *path, const std::string &text) {
  gchar *old = nullptr;
  gsize size = 0;
  if (g_file_get_contents(path, &old, &size, nullptr)) {
    const GCharPtr owned(old);
    if (std::string_view(old, size) == text)
      return true;
  }
  return g_file_set_contents(path, text.c_str(), static_cast<gssize>(text.size()), nullptr);
}

std::string escaped(std::string_view text) {
  const GCharPtr markup(g_markup_escape_text(text.data(), static_cast<gssize>(text.size())));
  return markup.get();
}

// The file fontconfig loads when nothing points it elsewhere.
std::string base_config_file() {
  FcChar8 *file = FcConfigFilename(nullptr);
  std::string name = file ? reinterpret_cast<const char *>(file) : "";
  FcStrFree(file);
  return name;
}

} // namespace

std::string exact_family_config(std::string_view base_config,
                                std::span<const std::string_view> families) {
  std::string out = "<?xml version=\"1.0\"?>\n"
                    "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                    "<fontconfig>\n"
                    "  <include>" +
                    escaped(base_config) + "</include>\n";
  for (const auto family : families) {
    const auto name = escaped(family);
    out += "  <match target=\"pattern\">\n"
           "    <test name=\"family\" qual=\"first\"><string>" +
           name +
           "</string></test>\n"
           "    <edit name=\"family\" mode=\"assign_replace\" binding=\"strong\"><string>" +
           name + "</string></edit>\n  </match>\n";
  }
  return out + "</fontconfig>\n";
}

void match_page_fonts_exactly(std::span<const std::string_view> families,
                              const std::string &folder) {
  if (families.empty())
    return;
  const GCharPtr path(g_build_filename(folder.c_str(), "fonts.conf", nullptr));
  std::optional<std::string> before;
  if (const char *value = g_getenv(kVariable))
    before = value;
  // Started with this file already (a program launched from ours without the
  // launch context): build on the configuration it was made from.
  if (before == std::string_view(path.get())) {
    g_unsetenv(kVariable);
    before.reset();
  }
  const auto base = base_config_file();
  if (base.empty() || g_mkdir_with_parents(folder.c_str(), 0700) != 0 ||
      !write_if_changed(path.get(), exact_family_config(base, families))) {
    if (before)
      g_setenv(kVariable, before->c_str(), TRUE);
    return;
  }
  original() = {true, std::move(before)};
  g_setenv(kVariable, path.get(), TRUE);
}

void restore_font_environment(GAppLaunchContext *context) {
  const auto &found = original();
  if (!found.changed)
    return;
  if (found.value)
    g_app_launch_context_setenv(context, kVariable, found.value->c_str());
  else
    g_app_launch_context_unsetenv(context, kVariable);
}

} // namespace shell::gtk
