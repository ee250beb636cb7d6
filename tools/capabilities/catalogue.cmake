# The shell's permission catalogue: the permission sets that a capability grant may name, and
# the framework commands that each one allows. It lists only the commands our shell offers to
# pages: the event bridge ("plugin:event|...") and the HTTP plugin's fetch family
# ("plugin:http|..."). The shell has no page commands for windows, menus, tray icons, the app,
# paths, images, web views or resources, so their core sets are empty; the opener and
# start-at-login plugins offer pages nothing, so no set names them.
#
#   rvt_permission_set(NAME COMMANDS command... INCLUDES set...)

function(rvt_permission_set name)
  cmake_parse_arguments(P "" "" "COMMANDS;INCLUDES" ${ARGN})
  string(MAKE_C_IDENTIFIER "${name}" key)
  set_property(GLOBAL PROPERTY RVT_PERMISSION_${key}_DEFINED TRUE)
  set_property(GLOBAL PROPERTY RVT_PERMISSION_${key}_COMMANDS ${P_COMMANDS})
  set_property(GLOBAL PROPERTY RVT_PERMISSION_${key}_INCLUDES ${P_INCLUDES})
endfunction()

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
