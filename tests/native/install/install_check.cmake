# Installs the build into a scratch prefix and checks that the launcher entry
# and the icons land where desktops look for them, named by the program's id.
#   cmake -DBUILD=<build dir> -DPREFIX=<scratch dir> -P install_check.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "cmake --install failed")
endif()

set(id pl.radiovelmora.tray)
foreach(path bin/radio-velmora-tray share/applications/${id}.desktop
             share/icons/hicolor/32x32/apps/${id}.png share/icons/hicolor/128x128/apps/${id}.png
             share/icons/hicolor/256x256/apps/${id}.png)
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()

file(STRINGS ${PREFIX}/share/applications/${id}.desktop entry)
foreach(line "Name=Radio Velmora Tray" "Icon=${id}" "StartupWMClass=${id}"
             "Exec=\"${INSTALLED_EXEC}\"")
  if(NOT line IN_LIST entry)
    message(FATAL_ERROR "the entry lacks '${line}':\n${entry}")
  endif()
endforeach()
