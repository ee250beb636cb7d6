# shell_gtk_install_desktop_entry(TARGET exe ID app.id NAME "Name" COMMENT "..."
#                                 CATEGORIES A B ... ICONS size=file.png ...)
# Installs the program's launcher entry as share/applications/<ID>.desktop and
# each icon as share/icons/hicolor/<size>x<size>/apps/<ID>.png. The ID is the
# program name the GTK backend sets, so desktops match windows and the media
# player to the entry.
function(shell_gtk_install_desktop_entry)
  # Here rather than at the top: the install folders it sets are only seen
  # in the scope that includes it.
  include(GNUInstallDirs)
  cmake_parse_arguments(E "" "TARGET;ID;NAME;COMMENT" "CATEGORIES;ICONS" ${ARGN})
  foreach(required TARGET ID NAME)
    if(NOT E_${required})
      message(FATAL_ERROR "shell_gtk_install_desktop_entry: ${required} is required")
    endif()
  endforeach()
  set(DESKTOP_NAME "${E_NAME}")
  set(DESKTOP_COMMENT "${E_COMMENT}")
  set(DESKTOP_ICON "${E_ID}")
  set(DESKTOP_WM_CLASS "${E_ID}")
  list(JOIN E_CATEGORIES ";" DESKTOP_CATEGORIES)
  if(DESKTOP_CATEGORIES)
    string(APPEND DESKTOP_CATEGORIES ";")
  endif()
  get_target_property(exe_name ${E_TARGET} OUTPUT_NAME)
  if(NOT exe_name)
    set(exe_name ${E_TARGET})
  endif()
  set(DESKTOP_EXEC "${CMAKE_INSTALL_FULL_BINDIR}/${exe_name}")
  set(entry ${CMAKE_CURRENT_BINARY_DIR}/${E_ID}.desktop)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/desktop-entry.in ${entry} @ONLY)
  install(FILES ${entry} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  foreach(icon IN LISTS E_ICONS)
    string(REPLACE "=" ";" parts "${icon}")
    list(GET parts 0 size)
    list(GET parts 1 file)
    install(FILES ${file} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${E_ID}.png)
  endforeach()
endfunction()
