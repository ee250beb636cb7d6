/*
 * Declares the GTK backend of Platform, which initializes from an app context, makes windows,
 * menus and trays, answers monitor and cursor queries, and builds autostart and opener backends. A
 * registry shared with the windows lists every live one, and a PageStart decides when their pages
 * begin.
 */
#pragma once

#include <memory>

#include "page_start.hpp"
#include "shell/gtk/platform.hpp"
#include "webview_window.hpp"

namespace shell::gtk {

class GtkPlatform final : public Platform {
public:
  explicit GtkPlatform(PlatformOptions options);
  ~GtkPlatform() override;

  Result<void> initialize(const AppContext &context) override;
  void set_accessory_policy() override;
  Result<std::unique_ptr<NativeWindow>> create_window(const WindowAttributes &attributes,
                                                      WebviewHost &host) override;
  Result<std::unique_ptr<NativeMenu>>
  create_menu(const std::vector<MenuEntryDefinition> &entries) override;
  // The tray takes ownership of the menu that is passed in by value.
  Result<std::unique_ptr<NativeTray>> create_tray(const TrayAttributes &attributes,
                                                  std::unique_ptr<NativeMenu> menu,
                                                  TrayCallbacks callbacks) override;
  [[nodiscard]] std::optional<Monitor> monitor_from_point(PhysicalPoint point) const override;
  [[nodiscard]] std::optional<Monitor> primary_monitor() const override;
  [[nodiscard]] Result<PhysicalPoint> cursor_position() const override;
  [[nodiscard]] std::shared_ptr<AutostartBackend>
  make_autostart(const AutostartConfig &config, const AppContext &context) override;
  [[nodiscard]] std::shared_ptr<OpenerBackend> make_opener() override;

private:
  PlatformOptions options_;
  bool accessory_ = false;
  // Every live window, for the accessory policy, the tray's popup watch and
  // the start of the pages.
  std::shared_ptr<WebviewWindow::Registry> windows_ = std::make_shared<WebviewWindow::Registry>();
  std::shared_ptr<PageStart> pages_; // once GTK runs
};

} // namespace shell::gtk
