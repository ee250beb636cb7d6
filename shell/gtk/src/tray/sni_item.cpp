/*
 * Publishes one tray icon as a StatusNotifierItem. The constructor registers the item's object at
 * a fixed path, serves the menu over dbusmenu when there is one, and asks for a bus name unique to
 * the process and item; once that name is owned, the item registers it with the watcher. Hosts
 * then read properties, which property() builds on every read except the pixmaps, rendered once at
 * construction, and call methods, of which only Activate and SecondaryActivate become click
 * events. The popup callback and tooltip_was_hidden_ together decide when hosts are told to read
 * the tooltip again.
 */
#include "sni_item.hpp"

#include <atomic>
#include <cstring>

#include <unistd.h>

#include "icon_render.hpp"
#include "sni_watch.hpp"

namespace shell::gtk {
namespace {

constexpr const char *item_interface = "org.kde.StatusNotifierItem";

// GDBus checks calls and property reads against this description, so property() must answer for
// each property named here, or the host reading it gets an error.
constexpr const char *item_introspection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// Sizes that hosts commonly draw at, so that none has to scale much.
constexpr int pixmap_sizes[] = {16, 22, 24, 32, 48};
// A template glyph's colours in the pixmaps: the dark text colour of the
// common light themes, and white.
constexpr Rgb template_fill{46 / 255.0, 52 / 255.0, 54 / 255.0};
constexpr Rgb template_rim{1, 1, 1};

// Each item needs its own name: the process id keeps this program's items apart from another's,
// and the atomic counter, starting at 1, keeps this process's items apart, e.g.
// org.kde.StatusNotifierItem-4242-1, then -4242-2.
std::string next_bus_name() {
  static std::atomic<unsigned> counter{0};
  return "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

GDBusInterfaceInfo *item_interface_info() {
  // Parsed once and kept: the interface is the same for every item.
  static GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(item_introspection, nullptr);
  // The interface info lives inside the static node, so the pointer handed to each registration
  // stays valid for the whole run.
  return g_dbus_node_info_lookup_interface(node, item_interface);
}

// Builds one square pixmap for each size in pixmap_sizes, so a host can take the nearest. With no
// icon, or with an icon whose pixels do not fit its size, the array is empty, which is still a
// valid a(iiay).
GVariantPtr pixmaps_variant(const TrayAttributes &attributes) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  if (attributes.icon) {
    // A host never tells the item its panel's colour, and the hosts draw
    // pixmaps as they are: a template glyph goes dark with a light rim,
    // which shows on light and dark panels alike.
    const CairoSurfacePtr source = source_surface(*attributes.icon, std::nullopt);
    for (const int size : pixmap_sizes) {
      // A null source fails the same way for every size, so the loop stops on its first pass.
      if (!source) {
        break;
      }
      CairoSurfacePtr rendered = render_square(source.get(), size);
      if (attributes.icon_is_template) {
        rendered = with_rim(rendered.get(), template_fill, template_rim);
      }
      const IconPixmap pixmap = to_icon_pixmap(rendered.get());
      // GLib copies the bytes into the variant, so `pixmap` may go at the end of the iteration; a
      // 22-pixel square gives 22 * 22 * 4 = 1936 bytes.
      GVariant *bytes =
          g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixmap.argb.data(), pixmap.argb.size(), 1);
      g_variant_builder_add(&builder, "(ii@ay)", pixmap.width, pixmap.height, bytes);
    }
  }
  // Held for the item's lifetime; property() hands out another reference to this same array on
  // every read.
  return retain_sunk(g_variant_builder_end(&builder));
}

} // namespace

// tooltip_was_hidden_ calls popup_shown_, which the class declares earlier and so is initialised
// first. The pixmaps are rendered here, once, from the attributes as they are now.
SniItem::SniItem(GDBusConnection *connection, const TrayAttributes &attributes, TrayMenu *menu,
                 EventHandler on_event, std::function<bool()> popup_shown,
                 std::function<void()> icon_fetched)
    : connection_(connection), attributes_(attributes), menu_(menu), on_event_(std::move(on_event)),
      popup_shown_(std::move(popup_shown)), icon_fetched_(std::move(icon_fetched)),
      tooltip_was_hidden_(tooltip_hidden()), bus_name_(next_bus_name()),
      icon_pixmaps_(pixmaps_variant(attributes)), cancellable_(g_cancellable_new()) {
  // One vtable serves every item: the `self` passed as user data picks the item. The set_property
  // slot is null, since every property is read-only.
  static const GDBusInterfaceVTable vtable = {
      +[](GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *method,
          GVariant *parameters, GDBusMethodInvocation *invocation,
          gpointer self) { static_cast<SniItem *>(self)->call(method, parameters, invocation); },
      +[](GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *name,
          GError **error, gpointer self) {
        // GDBus takes over the returned value: the fresh variants are floating, and the pixmap
        // array comes with its own reference.
        GVariant *value = static_cast<const SniItem *>(self)->property(name);
        if (value == nullptr) {
          // Null stands for a name the interface lacks, and for Menu when the item has no menu.
          g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", name);
        }
        return value;
      },
      nullptr,
      {}};
  // A zero id means registration failed; the destructor checks for it.
  object_id_ = g_dbus_connection_register_object(connection_, sni_item_path, item_interface_info(),
                                                 &vtable, this, nullptr, nullptr);
  if (menu_ != nullptr) {
    // The Menu property points hosts to this path, and only while a menu exists.
    menu_server_ = GObjectPtr<DbusmenuServer>(dbusmenu_server_new(sni_menu_path));
    dbusmenu_server_set_root(menu_server_.get(), menu_->dbusmenu_root());
  }
  // DO_NOT_QUEUE makes the claim fail at once if the name is taken, instead of waiting. The
  // watcher is told of the item only after the name is owned, since hosts reach the item by that
  // name.
  name_id_ = g_bus_own_name_on_connection(
      connection_, bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
      +[](GDBusConnection *, const gchar *, gpointer self) {
        static_cast<SniItem *>(self)->register_with_watcher();
      },
      nullptr, this, nullptr);
}

SniItem::~SniItem() {
  // Cancels a RegisterStatusNotifierItem call still under way before the name and the object are
  // given up.
  g_cancellable_cancel(cancellable_.get());
  g_bus_unown_name(name_id_);
  if (object_id_ != 0) {
    g_dbus_connection_unregister_object(connection_, object_id_);
  }
}

void SniItem::register_with_watcher() {
  // The call waits for its reply with the default timeout, and any error is dropped in the
  // callback.
  g_dbus_connection_call(
      connection_, sni_watcher_name, sni_watcher_path, sni_watcher_name,
      "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name_.c_str()), nullptr,
      G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
      +[](GObject *source, GAsyncResult *result, gpointer) {
        // A watcher that refuses leaves the item waiting
        // for the next watcher, as one that is missing.
        [[maybe_unused]] const GVariantPtr reply(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
      },
      nullptr);
}

void SniItem::tooltip_changed() {
  // NewToolTip carries no value: hosts read the ToolTip property again, which property() builds
  // from the current attributes and popup state.
  g_dbus_connection_emit_signal(connection_, nullptr, sni_item_path, item_interface, "NewToolTip",
                                nullptr, nullptr);
}

bool SniItem::tooltip_hidden() const {
  // With no popup callback, the popup counts as never shown.
  return popup_shown_ && popup_shown_();
}

void SniItem::popup_changed() {
  const bool hidden = tooltip_hidden();
  // Signals only when the state differs from what the host last heard, so repeated notices of the
  // same state send nothing.
  if (hidden != tooltip_was_hidden_) {
    tooltip_was_hidden_ = hidden;
    tooltip_changed();
  }
}

GVariant *SniItem::property(const gchar *name) const {
  const auto is = [name](const char *candidate) { return std::strcmp(name, candidate) == 0; };
  if (is("Category")) {
    return g_variant_new_string("ApplicationStatus");
  }
  if (is("Id")) {
    const gchar *program = g_get_prgname();
    return g_variant_new_string(program != nullptr ? program : attributes_.id.c_str());
  }
  if (is("Title")) {
    const gchar *title = g_get_application_name();
    return g_variant_new_string(title != nullptr ? title : "");
  }
  if (is("Status")) {
    return g_variant_new_string("Active");
  }
  if (is("WindowId")) {
    return g_variant_new_int32(0);
  }
  if (is("IconPixmap")) {
    if (icon_fetched_)
      icon_fetched_();
    return g_variant_ref(icon_pixmaps_.get());
  }
  if (is("ToolTip")) {
    // Only the title is filled in; the icon name, the pixmaps and the body stay empty. While the
    // popup is shown the title is empty too, so the tooltip has no text.
    const char *title = tooltip_hidden() ? "" : attributes_.tooltip.c_str();
    return g_variant_new("(s@a(iiay)ss)", "",
                         g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0), title, "");
  }
  if (is("ItemIsMenu")) {
    // Hosts then open the menu on a left click instead of activating.
    return g_variant_new_boolean(menu_ != nullptr && attributes_.menu_on_left_click);
  }
  // Without a menu, Menu falls through to null, and the vtable reports it as an unknown property.
  if (is("Menu") && menu_ != nullptr) {
    return g_variant_new_object_path(sni_menu_path);
  }
  return nullptr;
}

void SniItem::call(const gchar *method, GVariant *parameters, GDBusMethodInvocation *invocation) {
  // The reply goes first: the handlers below may take their time.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (std::strcmp(method, "Activate") == 0) {
    emit_click(MouseButton::Left, parameters);
  } else if (std::strcmp(method, "SecondaryActivate") == 0) {
    // Hosts send SecondaryActivate for a middle click.
    emit_click(MouseButton::Middle, parameters);
  }
  // ContextMenu: hosts show the dbusmenu themselves. Scroll: nothing scrolls.
}

// The host tells only where the pointer was, not where the icon is: the
// rectangle is empty, at the pointer.
void SniItem::emit_click(MouseButton button, GVariant *parameters) {
  // Without a handler the click is dropped before its parameters are read.
  if (!on_event_) {
    return;
  }
  gint32 x = 0;
  gint32 y = 0;
  // Both methods carry (ii), the pointer's position, as the introspection above fixes it.
  g_variant_get(parameters, "(ii)", &x, &y);
  TrayIconEvent event;
  event.kind = TrayIconEvent::Kind::Click;
  event.id = attributes_.id;
  event.position = PhysicalPoint{static_cast<double>(x), static_cast<double>(y)};
  event.rect = Rect{PhysicalPosition{x, y}, PhysicalSize{0, 0}};
  event.button = button;
  // Each host call becomes a single event, marked as released.
  event.state = ButtonState::Up;
  on_event_(event);
}

} // namespace shell::gtk
