# The shell's permission catalogue: the permission sets that a capability grant may name, and
# the framework commands that each one allows. It lists only the commands our shell offers to
# pages: the event bridge ("plugin:event|...") and the HTTP plugin's fetch family
# ("plugin:http|..."). The shell has no page commands for windows, menus, tray icons, the app,
# paths, images, web views or resources, so their core sets are empty; the opener and
# start-at-login plugins offer pages nothing, so no set names them.
#
# Each set is declared with rvt_permission_set (tools/capabilities/resolve_grant.cmake).

rvt_permission_set(core:event:default
  COMMANDS plugin:event|listen plugin:event|unlisten plugin:event|emit plugin:event|emit_to)
foreach(module window menu tray app path image webview resources)
  rvt_permission_set(core:${module}:default)
endforeach()
rvt_permission_set(core:default
  INCLUDES core:event:default core:window:default core:menu:default core:tray:default
           core:app:default core:path:default core:image:default core:webview:default
           core:resources:default)

rvt_permission_set(http:default
  COMMANDS plugin:http|fetch plugin:http|fetch_send plugin:http|fetch_read_body
           plugin:http|fetch_cancel plugin:http|fetch_cancel_body)
